// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { OPEN_DELAY_MS, SKIP_DELAY_MS, TooltipLayer, placeTooltip, type TooltipContent } from './tooltip-layer.svelte';

const content = (text: string) => (): TooltipContent => ({ text, side: 'top', align: 'center', topPadding: 0 });

describe('the page tooltip', () => {
  let layer: TooltipLayer;
  let a: HTMLElement;
  let b: HTMLElement;
  const shownText = () => layer.shown?.content().text;

  beforeEach(() => {
    vi.useFakeTimers();
    layer = new TooltipLayer(() => Date.now());
    [a, b] = [document.createElement('button'), document.createElement('button')];
    document.body.append(a, b);
  });
  afterEach(() => {
    vi.useRealTimers();
    document.body.replaceChildren();
  });

  it('opens after the delay, and not when the pointer leaves or presses first', () => {
    layer.hover(a, content('A'));
    vi.advanceTimersByTime(OPEN_DELAY_MS - 1);
    expect(shownText()).toBeUndefined();
    vi.advanceTimersByTime(1);
    expect(shownText()).toBe('A');
    layer.leave(a);
    vi.advanceTimersByTime(SKIP_DELAY_MS);

    layer.hover(b, content('B'));
    layer.leave(b);
    vi.advanceTimersByTime(OPEN_DELAY_MS);
    expect(shownText()).toBeUndefined();
  });

  it('moves to the next trigger at once while shown or just after, and waits again later', () => {
    layer.hover(a, content('A'));
    vi.advanceTimersByTime(OPEN_DELAY_MS);
    layer.hover(b, content('B'));
    expect(shownText()).toBe('B');
    layer.leave(a); // the old trigger's leave arrives after the new one's enter
    expect(shownText()).toBe('B');
    layer.leave(b);
    vi.advanceTimersByTime(SKIP_DELAY_MS - 1);
    layer.hover(a, content('A'));
    expect(shownText()).toBe('A');
    layer.leave(a);
    vi.advanceTimersByTime(SKIP_DELAY_MS);
    layer.hover(b, content('B'));
    expect(shownText()).toBeUndefined();
  });

  it('opens at once on keyboard focus, and never for a trigger that left the page while waiting', () => {
    layer.focus(a, content('A'));
    expect(shownText()).toBe('A');
    layer.hide();
    vi.advanceTimersByTime(SKIP_DELAY_MS);
    layer.hover(b, content('B'));
    b.remove();
    vi.advanceTimersByTime(OPEN_DELAY_MS);
    expect(shownText()).toBeUndefined();
  });
});

describe('placing the tooltip', () => {
  const viewport = { width: 1000, height: 800 };
  const size = { width: 100, height: 20 };
  const anchor = (left: number, top: number) => ({ left, top, width: 40, height: 30 });

  it.each([
    ['above, centred', anchor(500, 400), 'top', 'center', 0, { left: 470, top: 374, side: 'top' }],
    ['below, at the start', anchor(500, 400), 'bottom', 'start', 0, { left: 500, top: 436, side: 'bottom' }],
    ['to the right, centred across', anchor(500, 400), 'right', 'center', 0, { left: 546, top: 405, side: 'right' }],
    ['to the left, at the end', anchor(500, 400), 'left', 'end', 0, { left: 394, top: 410, side: 'left' }],
    ['below when there is no room above', anchor(500, 10), 'top', 'center', 0, { left: 470, top: 46, side: 'bottom' }],
    ['below when the title bar takes the room above', anchor(500, 50), 'top', 'center', 40, { left: 470, top: 86, side: 'bottom' }],
    ['left when there is no room right', anchor(900, 400), 'right', 'center', 0, { left: 794, top: 405, side: 'left' }],
    ['kept inside the window at its edge', anchor(0, 400), 'bottom', 'center', 0, { left: 8, top: 436, side: 'bottom' }],
    ['kept inside at the right edge', anchor(960, 400), 'top', 'end', 0, { left: 892, top: 374, side: 'top' }],
  ] as const)('%s', (_name, box, side, align, topPadding, expected) => {
    expect(placeTooltip(box, size, viewport, side, align, topPadding)).toEqual(expected);
  });
});
