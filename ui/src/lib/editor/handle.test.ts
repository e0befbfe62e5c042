import { afterEach, describe, expect, it, vi } from 'vitest';
import { undo, undoDepth } from '@codemirror/commands';
import { EditorState, Text } from '@codemirror/state';
import { indentUnit } from '@codemirror/language';
import {
  applyEditorChange,
  createEditorHandle,
  createEditorState,
  disposeEditorHandle,
  indentExtension,
  replaceEditorText,
  smallestChange,
  type EditorBindings,
  type EditorHandle,
} from './handle';
import { languageSupportFor } from './languages';
import { languageOptions } from '$lib/languages/options';

function recorded(handle: EditorHandle) {
  const seen = { edits: 0, length: -1, lines: -1, line: -1, col: -1, selection: -1 };
  const bindings: EditorBindings = {
    setDocumentLength: (n) => (seen.length = n),
    setLineCount: (n) => (seen.lines = n),
    setLine: (n) => (seen.line = n),
    setCol: (n) => (seen.col = n),
    setSelectionSize: (n) => (seen.selection = n),
    onViewUpdate: () => {},
  };
  handle.bindings = bindings;
  handle.onEdit = () => seen.edits++;
  return seen;
}

afterEach(() => vi.useRealTimers());

describe('smallestChange', () => {
  it.each([
    ['equal texts', 'abc', 'abc', null],
    ['an insertion in the middle', 'abcdef', 'abcXdef', { from: 3, to: 3, insert: 'X' }],
    ['a deletion', 'abcdef', 'abef', { from: 2, to: 4, insert: '' }],
    ['a replacement', 'hello world', 'hello there world', { from: 6, to: 6, insert: 'there ' }],
    ['a repeated character', 'aaa', 'aaaa', { from: 3, to: 3, insert: 'a' }],
    ['prefix and suffix that overlap', 'abab', 'ab', { from: 2, to: 4, insert: '' }],
    ['from empty', '', 'new', { from: 0, to: 0, insert: 'new' }],
    ['to empty', 'old', '', { from: 0, to: 3, insert: '' }],
    ['a whole change', 'abc', 'xyz', { from: 0, to: 3, insert: 'xyz' }],
    ['a changed surrogate pair half', '😀', '😁', { from: 1, to: 2, insert: '\ude01' }],
  ])('%s', (_, current, next, change) => {
    expect(smallestChange(current, next)).toEqual(change);
    if (change) expect(current.slice(0, change.from) + change.insert + current.slice(change.to)).toBe(next);
  });
});

describe('editor handle without a view', () => {
  it('builds the state once and syncs the bindings', () => {
    const handle = createEditorHandle();
    const seen = recorded(handle);
    const state = createEditorState(handle, 'one\ntwo', 'json');
    expect(state.doc.toString()).toBe('one\ntwo');
    expect(seen).toMatchObject({ edits: 0, length: 7, lines: 2, line: 1, col: 1, selection: 0 });
    applyEditorChange(handle, { from: 0, insert: '!' });
    expect(seen).toMatchObject({ edits: 1, length: 8 });
    const again = createEditorState(handle, 'ignored', 'text');
    expect(again.doc.toString()).toBe('!one\ntwo');
    expect(undoDepth(again)).toBe(1);
    // A view rebuilt over the kept state gets it as it is: a reconfiguration would rebuild its whole configuration.
    expect(createEditorState(handle, 'ignored', 'text')).toBe(again);
  });

  it('replaces text by the smallest change: one undo step, cursor figures follow', () => {
    const handle = createEditorHandle();
    const seen = recorded(handle);
    createEditorState(handle, 'alpha beta gamma', 'text');
    expect(replaceEditorText(handle, 'alpha BETA gamma', { selection: { anchor: 10 } })).toBe(true);
    expect(handle.state!.doc.toString()).toBe('alpha BETA gamma');
    expect(seen.edits).toBe(1);
    expect(seen.col).toBe(11);
    expect(undoDepth(handle.state!)).toBe(1);
    expect(replaceEditorText(handle, 'alpha BETA gamma')).toBe(false);
  });

  it('can keep a change out of the undo history or make it an undo step of its own', () => {
    const handle = createEditorHandle();
    recorded(handle);
    createEditorState(handle, 'a', 'text');
    applyEditorChange(handle, { from: 1, insert: 'b' }, { addToHistory: false });
    expect(undoDepth(handle.state!)).toBe(0);
    applyEditorChange(handle, { from: 2, insert: 'c' });
    applyEditorChange(handle, { from: 3, insert: 'd' }, { separateUndoStep: true });
    expect(undoDepth(handle.state!)).toBe(2);
    let state = handle.state!;
    undo({ state, dispatch: (tr) => (state = tr.state) });
    expect(state.doc.toString()).toBe('abc');
  });

  it('answers false without a state', () => {
    const handle = createEditorHandle();
    expect(applyEditorChange(handle, { from: 0, insert: 'x' })).toBe(false);
    expect(replaceEditorText(handle, 'x')).toBe(false);
  });

  it('reports an edit without building the text, however large the document', () => {
    const handle = createEditorHandle();
    const seen = recorded(handle);
    createEditorState(handle, 'x'.repeat(5_000_000), 'text');
    const built = vi.spyOn(Text.prototype, 'toString');
    try {
      applyEditorChange(handle, { from: 0, insert: 'a' });
      applyEditorChange(handle, { from: 5_000_001, insert: '\nb' });
      expect(seen).toMatchObject({ edits: 2, length: 5_000_003, lines: 2 });
      expect(built).not.toHaveBeenCalled();
    } finally {
      built.mockRestore();
    }
  });

  it('disposing drops the state', () => {
    const handle = createEditorHandle();
    recorded(handle);
    createEditorState(handle, 'y'.repeat(1000), 'text');
    disposeEditorHandle(handle);
    expect(handle.state).toBeUndefined();
  });
});

describe('indentation and languages', () => {
  it.each([
    [{ indentMode: 'spaces', indentSize: 4 } as const, '    ', 4],
    [{ indentMode: 'tab', indentSize: 8 } as const, '\t', 8],
  ])('%j gives the unit %j and tab size %d', (config, unit, tabSize) => {
    const state = EditorState.create({ extensions: indentExtension(config) });
    expect(state.facet(indentUnit)).toBe(unit);
    expect(state.tabSize).toBe(tabSize);
  });

  it('every language of the page list has a support, and the plain ones have none', () => {
    const plain = new Set(['email', 'prompt', 'text', 'csv']);
    for (const { value } of languageOptions.filter((o) => o.value !== 'auto')) {
      const support = languageSupportFor(value);
      const empty = Array.isArray(support) && support.flat(Infinity).length === 0;
      expect(empty, value).toBe(plain.has(value));
    }
    expect(languageSupportFor('cobol')).toEqual([]);
    expect(languageSupportFor('shell')).toBe(languageSupportFor('cmd'));
  });
});
