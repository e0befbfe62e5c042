// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { foldEffect, foldGutter, forceParsing } from '@codemirror/language';
import { json } from '@codemirror/lang-json';
import { foldPreviewAt, jsonExtras } from './json-extras';

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((v) => v.destroy());
  vi.useRealTimers();
});

function jsonView(doc: string): EditorView {
  const state = EditorState.create({ doc, extensions: [json(), foldGutter(), jsonExtras()] });
  const view = new EditorView({ state, parent: document.body });
  views.push(view);
  // A busy machine can leave the first parse unfinished; the editor would finish it later.
  forceParsing(view, doc.length, 10_000);
  return view;
}

const badges = (view: EditorView) =>
  [...view.contentDOM.querySelectorAll('.cm-json-array-index')].map((b) => [b.textContent, view.posAtDOM(b)]);

describe('jsonArrayIndexBadges', () => {
  it.each([
    ['a flat array', '[1, "a", null]', [['0', 1], ['1', 4], ['2', 9]]],
    ['nested arrays number their own elements', '[[7], {"k": [8, 9]}]', [['0', 1], ['0', 2], ['1', 6], ['0', 13], ['1', 16]]],
    ['an empty array has none', '[]', []],
    ['an object alone has none', '{"a": 1}', []],
  ])('%s', (_name, doc, expected) => {
    expect(badges(jsonView(doc))).toEqual(expected);
  });

  it('places at most 200 badges in one array', () => {
    const view = jsonView(`[${Array.from({ length: 250 }, (_, i) => i).join(',')}]`);
    const shown = badges(view);
    expect(shown).toHaveLength(200);
    expect(shown.at(-1)![0]).toBe('199');
  });

  it('follows edits', () => {
    const view = jsonView('[1, 2]');
    view.dispatch({ changes: { from: 1, insert: '0, ' } });
    expect(badges(view).map(([text]) => text)).toEqual(['0', '1', '2']);
  });
});

describe('foldPreviewAt', () => {
  const many = (n: number) => `[${Array.from({ length: n }, () => 0).join(',')}]`;
  it.each([
    ['three numbers', '[1, 2, 3]', '… 3', 'Click to unfold (3 items)'],
    ['one element', '[{"a": 1}]', '… 1', 'Click to unfold (1 item)'],
    ['60 elements', many(60), '… 60', 'Click to unfold (60 items)'],
    ['150 elements', many(150), '… 100+', 'Click to unfold (100+ items)'],
    ['two keys', '{"a": 1, "b": [2]}', ' a: 1, b: […], …', 'Click to unfold (2 keys)'],
    ['one key', '{"name": {"x": 1}}', ' name: {…} ', 'Click to unfold (1 key)'],
    ['a long string is cut', '{"s": "abcdefghijklmnopqrstuvwxyz"}', ' s: "abcdefghijklmnopqrs… ', 'Click to unfold (1 key)'],
    ['three keys show two', '{"a": true, "b": null, "c": 3}', ' a: true, b: null, …', 'Click to unfold (3 keys)'],
  ])('%s', (_name, doc, text, tooltip) => {
    expect(foldPreviewAt(jsonView(doc).state, 1)).toEqual({ text, tooltip });
  });

  it('shows the preview in the placeholder, names it on hover, and unfolds on a click', () => {
    vi.useFakeTimers();
    const view = jsonView('[\n1,\n2,\n3\n]');
    view.dispatch({ effects: foldEffect.of({ from: 1, to: 9 }) });
    const placeholder = view.dom.querySelector<HTMLElement>('.cm-foldPlaceholder')!;
    expect(placeholder.textContent).toBe('… 3');
    expect(placeholder.getAttribute('role')).toBe('button');
    expect(placeholder.getAttribute('data-tooltip')).toBe('Click to unfold (3 items)');
    expect(placeholder.getAttribute('aria-label')).toBe('Click to unfold (3 items)');
    placeholder.dispatchEvent(new MouseEvent('mouseenter'));
    vi.advanceTimersByTime(249);
    expect(view.dom.querySelector('.cm-json-fold-tooltip')).toBeNull();
    vi.advanceTimersByTime(1);
    expect(view.dom.querySelector('.cm-json-fold-tooltip')?.textContent).toBe('Click to unfold (3 items)');
    placeholder.click();
    expect(view.dom.querySelector('.cm-foldPlaceholder')).toBeNull();
    expect(view.dom.querySelector('.cm-json-fold-tooltip')).toBeNull();
  });
});
