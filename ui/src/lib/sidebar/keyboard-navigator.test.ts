// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { SidebarKeyboardNavigator, type NavigableRecord } from './keyboard-navigator.svelte';

const CARD_HEIGHT = 40;
const records: NavigableRecord[] = Array.from({ length: 10 }, (_, i) => ({ path: `/n/${i}`, source: 'vellums' }));

/** A list 120 px high showing three cards from `scrollTop` on. */
function list(scrollTop: number): HTMLElement {
  const container = document.createElement('div');
  container.getBoundingClientRect = () => ({ top: 0, bottom: 120 }) as DOMRect;
  records.forEach((record, i) => {
    const card = document.createElement('div');
    card.dataset.sidebarPath = record.path;
    card.scrollIntoView = () => {};
    card.getBoundingClientRect = () => ({ top: i * CARD_HEIGHT - scrollTop, bottom: (i + 1) * CARD_HEIGHT - scrollTop }) as DOMRect;
    container.append(card);
  });
  return container;
}

let container: HTMLElement;
let opened: string[];
let navigator: SidebarKeyboardNavigator;

beforeEach(() => {
  container = list(0);
  opened = [];
  navigator = new SidebarKeyboardNavigator({ records: () => records, container: () => container, open: (path) => opened.push(path) });
});

describe('SidebarKeyboardNavigator', () => {
  it('moves and opens with the arrows, stopping at the ends, and opens with Enter', () => {
    navigator.press('ArrowDown');
    navigator.press('ArrowDown');
    navigator.press('ArrowUp');
    navigator.press('Enter');
    navigator.press('ArrowUp');
    navigator.press('ArrowUp');
    expect(opened).toEqual(['/n/1', '/n/2', '/n/1', '/n/1', '/n/0', '/n/0']);
  });

  it('tells an open by Enter from a walk with the arrows', () => {
    const how: boolean[] = [];
    navigator = new SidebarKeyboardNavigator({ records: () => records, container: () => container, open: (_p, _s, byEnter) => how.push(byEnter) });
    navigator.press('ArrowDown');
    navigator.press('Enter');
    expect(how).toEqual([false, true]);
  });

  it('starts from the visible cards when the highlighted one was scrolled out of view', () => {
    container = list(200);
    navigator.press('ArrowDown');
    expect(navigator.highlightedPath).toBe('/n/5');
    navigator.index = 0;
    navigator.press('ArrowUp');
    expect(navigator.highlightedPath).toBe('/n/7');
  });

  it('lets hovering move the highlight only once the pointer moved over the list', () => {
    navigator.press('ArrowDown');
    navigator.handleHighlight('/n/3');
    expect(navigator.highlightedPath).toBe('/n/1');
    navigator.pointerMoved();
    navigator.handleHighlight('/n/3');
    expect(navigator.highlightedPath).toBe('/n/3');
  });

  it('leaves Enter on a focused button in the list to the button, and opens the highlighted card from the list', () => {
    document.body.append(container);
    const line = document.createElement('button');
    container.firstElementChild!.append(line);
    const unbind = navigator.listHotkeys(container);
    const enter = (target: HTMLElement) => {
      const event = new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true, cancelable: true });
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    // Not prevented: the button's own activation (its click) goes ahead.
    expect(enter(line)).toBe(false);
    expect(opened).toEqual([]);
    expect(enter(container)).toBe(true);
    expect(opened).toEqual(['/n/0']);
    unbind();
    container.remove();
  });
});
