// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { shortcutGroups, findShortcut } from './table';
import { formatShortcut, shortcutLabel, shortcutPlatform } from './format';
import { bindShortcut, matchesShortcut } from './bind';

describe('the shortcut table', () => {
  it('lists every group and shortcut with its keys, each id once', () => {
    const listed = shortcutGroups.map((g) => [g.id, g.shortcuts.map((s) => [s.id, [...s.keys]])]);
    expect(listed).toEqual([
      ['general', [
        ['new-vellum', ['Mod+N']],
        ['open-file', ['Mod+O']],
        ['save-file', ['Mod+S']],
        ['save-file-as', ['Mod+Shift+S']],
        ['settings', ['Mod+,']],
      ]],
      ['navigation', [
        ['toggle-sidebar', ['Mod+B']],
        ['find-files', ['Mod+P']],
        ['go-to-line', ['Mod+G']],
        ['sidebar-previous', ['ArrowUp']],
        ['sidebar-next', ['ArrowDown']],
        ['sidebar-open', ['Enter']],
      ]],
      ['editor', [
        ['undo', ['Mod+Z']],
        ['redo', ['Mod+Shift+Z', 'Mod+Y']],
        ['cut', ['Mod+X']],
        ['copy', ['Mod+C']],
        ['paste', ['Mod+V']],
        ['select-all', ['Mod+A']],
        ['find', ['Mod+F']],
        ['replace', ['Mod+Alt+F', 'Mod+H']],
        ['word-wrap', ['Alt+Z']],
        ['transformations', ['Mod+K', 'Mod+Shift+P']],
        ['indent', ['Tab']],
        ['outdent', ['Shift+Tab']],
      ]],
      ['find-replace', [
        ['find-next', ['Enter']],
        ['find-previous', ['Shift+Enter']],
        ['replace-next', ['Enter']],
        ['find-replace-close', ['Escape']],
      ]],
      ['view', [
        ['increase-font-size', ['Mod+=', 'Mod+Shift+=']],
        ['decrease-font-size', ['Mod+-']],
        ['reset-font-size', ['Mod+0']],
      ]],
      ['csv-table', [
        ['csv-undo', ['Mod+Z']],
        ['csv-redo', ['Mod+Shift+Z', 'Mod+Y']],
        ['csv-move-row-up', ['Alt+ArrowUp']],
        ['csv-move-row-down', ['Alt+ArrowDown']],
        ['csv-move-column-left', ['Alt+ArrowLeft']],
        ['csv-move-column-right', ['Alt+ArrowRight']],
        ['csv-insert-row-above', ['Mod+Shift+ArrowUp', 'Mod+Alt+ArrowUp']],
        ['csv-insert-row-below', ['Mod+Shift+ArrowDown', 'Mod+Alt+ArrowDown']],
        ['csv-insert-column-left', ['Mod+Shift+ArrowLeft', 'Mod+Alt+ArrowLeft']],
        ['csv-insert-column-right', ['Mod+Shift+ArrowRight', 'Mod+Alt+ArrowRight']],
        ['csv-start-edit', ['Enter', 'F2']],
        ['csv-clear', ['Delete', 'Backspace']],
        ['csv-move-up', ['ArrowUp']],
        ['csv-move-down', ['ArrowDown']],
        ['csv-move-left', ['ArrowLeft']],
        ['csv-move-right', ['ArrowRight']],
        ['csv-extend-up', ['Shift+ArrowUp']],
        ['csv-extend-down', ['Shift+ArrowDown']],
        ['csv-extend-left', ['Shift+ArrowLeft']],
        ['csv-extend-right', ['Shift+ArrowRight']],
        ['csv-next-cell', ['Tab']],
        ['csv-previous-cell', ['Shift+Tab']],
        ['csv-first-column', ['Home']],
        ['csv-last-column', ['End']],
        ['csv-first-cell', ['Mod+Home']],
        ['csv-last-cell', ['Mod+End']],
        ['csv-page-up', ['PageUp']],
        ['csv-page-down', ['PageDown']],
        ['csv-clear-selection', ['Escape']],
      ]],
    ]);
    const all = shortcutGroups.flatMap((g) => g.shortcuts);
    expect(new Set(all.map((s) => s.id)).size).toBe(all.length);
  });

  it('finds shortcuts by id and throws for an unknown one', () => {
    expect(findShortcut('redo').keys).toEqual(['Mod+Shift+Z', 'Mod+Y']);
    expect(() => findShortcut('fly')).toThrow('Unknown shortcut: fly');
  });
});

describe('display text', () => {
  it.each([
    ['Mod+S', 'Ctrl+S', 'Ctrl+S', '⌘ S'],
    ['Mod+Shift+S', 'Ctrl+Shift+S', 'Ctrl+Shift+S', '⌘ ⇧ S'],
    ['Mod+Alt+ArrowUp', 'Ctrl+Alt+↑', 'Ctrl+Alt+↑', '⌘ ⌥ ↑'],
    ['Shift+Tab', 'Shift+⇥', 'Shift+⇥', '⇧ ⇥'],
    ['Alt+Z', 'Alt+Z', 'Alt+Z', '⌥ Z'],
    ['Mod+,', 'Ctrl+,', 'Ctrl+,', '⌘ ,'],
    ['Mod+Shift+=', 'Ctrl+Shift+=', 'Ctrl+Shift+=', '⌘ ⇧ ='],
    ['Mod+-', 'Ctrl+-', 'Ctrl+-', '⌘ -'],
    ['Enter', '↵', '↵', '↵'],
    ['Escape', 'Esc', 'Esc', 'Esc'],
    ['Delete', '⌦', '⌦', '⌦'],
    ['Backspace', '⌫', '⌫', '⌫'],
    ['F2', 'F2', 'F2', 'F2'],
    ['Mod+Home', 'Ctrl+Home', 'Ctrl+Home', '⌘ Home'],
    ['ctrl+shift+esc', 'Ctrl+Shift+Esc', 'Ctrl+Shift+Esc', '⌃ ⇧ Esc'],
    ['Meta+Shift+up', 'Shift+Win+↑', 'Shift+Super+↑', '⌘ ⇧ ↑'],
    ['Control+Meta+f1', 'Ctrl+Win+F1', 'Ctrl+Super+F1', '⌃ ⌘ F1'],
    ['Cmd+Option+del', 'Alt+Win+⌦', 'Alt+Super+⌦', '⌘ ⌥ ⌦'],
    ['Space', '␣', '␣', '␣'],
  ])('%s reads %s on Windows, %s on Linux, %s on macOS', (keys, windows, linux, mac) => {
    expect(formatShortcut(keys, 'windows')).toBe(windows);
    expect(formatShortcut(keys, 'linux')).toBe(linux);
    expect(formatShortcut(keys, 'macos')).toBe(mac);
  });

  it('maps operating systems to display platforms', () => {
    expect(['macos', 'linux', 'windows', 'freebsd', undefined].map(shortcutPlatform)).toEqual([
      'mac',
      'linux',
      'windows',
      'windows',
      'windows',
    ]);
  });

  it('labels tooltips with the main key', () => {
    expect(shortcutLabel('Save', 'save-file', 'linux')).toBe('Save (Ctrl+S)');
    expect(shortcutLabel('Save', 'save-file', 'windows')).toBe('Save (Ctrl+S)');
    expect(shortcutLabel('Save', 'save-file', 'macos')).toBe('Save (⌘ S)');
    expect(shortcutLabel('Next match', 'find-next', 'linux')).toBe('Next match (↵)');
    expect(shortcutLabel('Redo', 'redo', 'linux')).toBe('Redo (Ctrl+Shift+Z)');
  });
});

const press = (init: KeyboardEventInit) => new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });

describe('matching a key press', () => {
  it.each([
    ['Ctrl+S fires Mod+S', { key: 's', code: 'KeyS', ctrlKey: true }, 'Mod+S', true],
    ['Ctrl+Shift+S does not fire Mod+S', { key: 'S', code: 'KeyS', ctrlKey: true, shiftKey: true }, 'Mod+S', false],
    ['Ctrl+S does not fire Mod+Shift+S', { key: 's', code: 'KeyS', ctrlKey: true }, 'Mod+Shift+S', false],
    ['Ctrl+Alt+S does not fire Mod+S', { key: 's', code: 'KeyS', ctrlKey: true, altKey: true }, 'Mod+S', false],
    ['Meta+S does not fire Mod+S on Linux', { key: 's', code: 'KeyS', metaKey: true }, 'Mod+S', false],
    ['S alone does not fire Mod+S', { key: 's', code: 'KeyS' }, 'Mod+S', false],
    ['Alt+Z fires Alt+Z', { key: 'z', code: 'KeyZ', altKey: true }, 'Alt+Z', true],
    ['ArrowUp fires ArrowUp', { key: 'ArrowUp', code: 'ArrowUp' }, 'ArrowUp', true],
    ['Enter fires Enter', { key: 'Enter', code: 'Enter' }, 'Enter', true],
    ['Shift+Enter does not fire Enter', { key: 'Enter', code: 'Enter', shiftKey: true }, 'Enter', false],
    ['F2 fires F2', { key: 'F2', code: 'F2' }, 'F2', true],
    ['Ctrl+Shift+= fires on a layout where it types "+"', { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true }, 'Mod+Shift+=', true],
    ['Ctrl+Shift+= does not fire Mod+=', { key: '+', code: 'Equal', ctrlKey: true, shiftKey: true }, 'Mod+=', false],
    ['a dead key decides by its physical key', { key: 'Dead', code: 'KeyE', altKey: true }, 'Alt+E', true],
    ['Alt with a letter outside A..Z decides by its physical key', { key: 'ø', code: 'KeyO', altKey: true }, 'Alt+O', true],
    ['a Latin letter typed without Alt stays that letter', { key: 'z', code: 'KeyY', ctrlKey: true }, 'Mod+Y', false],
    ['a Latin letter on a moved key follows the letter', { key: 'y', code: 'KeyZ', ctrlKey: true }, 'Mod+Y', true],
    ['a digit key under Shift counts as its digit', { key: ')', code: 'Digit0', ctrlKey: true, shiftKey: true }, 'Mod+Shift+0', true],
    ['a punctuation key counts unshifted', { key: '<', code: 'Comma', ctrlKey: true, shiftKey: true }, 'Mod+Shift+,', true],
  ])('%s', (_, init, keys, matches) => {
    expect(matchesShortcut(press(init), keys)).toBe(matches);
  });
});

describe('bindings', () => {
  const cleanups: Array<() => void> = [];
  afterEach(() => {
    cleanups.splice(0).forEach((c) => c());
    document.body.innerHTML = '';
  });

  function bound(keys: string, options = {}) {
    const action = vi.fn();
    cleanups.push(bindShortcut(keys, action, options));
    return action;
  }

  function pressIn(target: Element | Document, init: KeyboardEventInit) {
    const event = press(init);
    target.dispatchEvent(event);
    return event;
  }

  it('fires on the document and takes the default action and the propagation away', () => {
    const save = bound('Mod+S');
    const seenByOuter = vi.fn();
    window.addEventListener('keydown', seenByOuter);
    const event = pressIn(document.body, { key: 's', code: 'KeyS', ctrlKey: true });
    window.removeEventListener('keydown', seenByOuter);
    expect(save).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(true);
    expect(seenByOuter).not.toHaveBeenCalled();
  });

  it.each([
    ['a text input', '<input type="text">'],
    ['a text area', '<textarea></textarea>'],
    ['a select list', '<select><option>a</option></select>'],
    // Editable content counts too, but jsdom has no isContentEditable to show it.
  ])('inside %s fires Control and Escape bindings but not plain keys', (_, html) => {
    document.body.innerHTML = html;
    const field = document.body.firstElementChild as HTMLElement;
    const save = bound('Mod+S');
    const close = bound('Escape');
    const next = bound('ArrowDown');
    const wrap = bound('Alt+Z');
    pressIn(field, { key: 's', code: 'KeyS', ctrlKey: true });
    pressIn(field, { key: 'Escape', code: 'Escape' });
    const arrow = pressIn(field, { key: 'ArrowDown', code: 'ArrowDown' });
    pressIn(field, { key: 'z', code: 'KeyZ', altKey: true });
    expect([save.mock.calls.length, close.mock.calls.length, next.mock.calls.length, wrap.mock.calls.length]).toEqual([1, 1, 0, 0]);
    expect(arrow.defaultPrevented).toBe(false);
  });

  it('fires plain keys from a button, and inside a field when the binding says so', () => {
    document.body.innerHTML = '<input type="button"><input type="text">';
    const [button, text] = [...document.body.children] as HTMLElement[];
    const next = bound('ArrowDown');
    const enter = bound('Enter', { ignoreInputs: false, preventDefault: false });
    pressIn(button, { key: 'ArrowDown', code: 'ArrowDown' });
    const event = pressIn(text, { key: 'Enter', code: 'Enter' });
    expect(next).toHaveBeenCalledOnce();
    expect(enter).toHaveBeenCalledOnce();
    expect(event.defaultPrevented).toBe(false);
  });

  it('fires both bindings of the same keys, with a warning', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const first = bound('Mod+Z');
    const second = bound('Mod+Z');
    pressIn(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true });
    expect([first.mock.calls.length, second.mock.calls.length]).toEqual([1, 1]);
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('stops firing once unbound', () => {
    const action = vi.fn();
    bindShortcut('Mod+B', action)();
    pressIn(document.body, { key: 'b', code: 'KeyB', ctrlKey: true });
    expect(action).not.toHaveBeenCalled();
  });
});
