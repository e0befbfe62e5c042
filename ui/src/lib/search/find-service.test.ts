// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorSelection, EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { getSearchQuery, search } from '@codemirror/search';
import { history, undo } from '@codemirror/commands';
import { CommandError } from '$lib/platform/bridge';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { uiState } from '$lib/stores/ui-state.svelte';
import {
  applyFindQuery,
  editorFindService,
  hideFindReplace,
  replaceAllMatches,
  type FindOptions,
} from './find-service.svelte';
import { matchButtons, matchCountText } from './panel-text';

const literal: FindOptions = { caseSensitive: false, wholeWord: false, useRegex: false };
const regex: FindOptions = { ...literal, useRegex: true };

/** A core whose scan answers wait until the test releases them, in any order. */
function heldCore() {
  const held: { args: Record<string, unknown>; answer: (v: unknown) => void; fail: (e: Error) => void }[] = [];
  const core = fakeCore({
    editor_find_scan: (args) =>
      new Promise((answer, fail) => held.push({ args, answer, fail })),
    editor_find_selection: (args) => ({ requestId: args.requestId, matchCount: 2, currentMatch: 2, approximate: false }),
  });
  const release = async (i: number, matchCount: number, currentMatch: number) => {
    held[i].answer({ requestId: held[i].args.requestId, matchCount, currentMatch, approximate: false });
    await settle();
  };
  return { core, held, release };
}

let view: EditorView;

function editor(text: string) {
  // The surface's update hook, as the editor calls it.
  const hook = EditorView.updateListener.of((u) => {
    if (u.selectionSet || u.docChanged) editorFindService.onViewUpdate(u.view, u.docChanged);
  });
  view = new EditorView({ state: EditorState.create({ doc: text, extensions: [search(), history(), hook] }), parent: document.body });
  uiState.activeView = view;
  return view;
}

function show(findText: string, options = literal) {
  Object.assign(uiState.findReplace, { visible: true, findText, ...options });
  applyFindQuery(view, findText, uiState.findReplace.replaceText, options);
}

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  Object.assign(uiState.findReplace, { visible: false, findText: '', replaceText: '', matchCount: 0, currentMatch: 0 });
  editorFindService.cancel();
});

afterEach(() => {
  view?.destroy();
  uiState.activeView = undefined;
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('count text', () => {
  it.each([
    [{ matchCount: 17, currentMatch: 3, searchError: '' }, '3/17'],
    [{ matchCount: 1, currentMatch: 1, searchError: '' }, '1/1'],
    [{ matchCount: 30000, currentMatch: 0, searchError: '' }, '30000+'],
    [{ matchCount: 0, currentMatch: 0, searchError: '' }, 'No results'],
    [{ matchCount: 0, currentMatch: 0, searchError: 'Invalid regex' }, 'Regex error'],
  ])('%o shows %s', (state, text) => expect(matchCountText(state)).toBe(text));
});

describe('disabled tooltips', () => {
  const state = (findText: string, replaceText: string, matchCount: number, searchError = '') => ({
    findText,
    replaceText,
    matchCount,
    searchError,
  });
  it.each([
    ['empty find text first', state('', 'x', 0, 'Invalid regex'), true, ['Enter a search term', 'Enter a search term', 'Enter a search term']],
    ['first answer pending', state('a', 'x', 0), true, ['Searching…', 'Searching…', 'Searching…']],
    ['regex error', state('(', 'x', 0, 'Invalid regex'), false, Array(3).fill('Fix the invalid regular expression')],
    ['no matches', state('a', 'x', 0), false, ['No matches', 'No matches to replace', 'No matches to replace']],
    ['one match, replacement typed', state('a', 'x', 1), false, ['Only one match', 'Enter replacement text', 'Only one match; use Replace']],
    ['one match, no replacement', state('a', '', 1), false, ['Only one match', 'Enter replacement text', 'Enter replacement text']],
  ])('%s', (_, s, pending, [step, one, all]) => {
    const b = matchButtons(s, pending);
    expect([b.stepTooltip, b.replaceOneTooltip, b.replaceAllTooltip]).toEqual([step, one, all]);
  });

  it('enables stepping above one match and replacing only with a replacement', () => {
    const enabled = (b: ReturnType<typeof matchButtons>) => [b.stepEnabled, b.replaceOneEnabled, b.replaceAllEnabled];
    expect(enabled(matchButtons(state('a', 'x', 1), false))).toEqual([false, true, false]);
    expect(enabled(matchButtons(state('a', '', 5), false))).toEqual([true, false, false]);
    expect(enabled(matchButtons(state('a', 'x', 5), false))).toEqual([true, true, true]);
  });
});

describe('counting through the core', () => {
  it('sends the text once and takes only the latest answer', async () => {
    const { core, held, release } = heldCore();
    editor('abc abc abc');
    show('abc');
    show('ab');
    const first = held[0].args.requestId as number;
    expect(held.map((h) => [h.args.search, h.args.text, h.args.requestId])).toEqual([
      ['abc', 'abc abc abc', first],
      ['ab', 'abc abc abc', first + 1],
    ]);
    await release(1, 3, 1);
    await release(0, 99, 9);
    expect([uiState.findReplace.matchCount, uiState.findReplace.currentMatch, uiState.findReplace.searching]).toEqual([3, 1, false]);
    expect(core.named('editor_find_selection')).toEqual([]);
  });

  it('waits for a count in flight before asking for the current match, then asks without the text', async () => {
    const { core, held, release } = heldCore();
    editor('abc abc');
    show('abc');
    const scanId = held[0].args.requestId as number;
    view.dispatch({ selection: EditorSelection.cursor(5) });
    expect(core.named('editor_find_selection')).toEqual([]);
    await release(0, 2, 1);
    view.dispatch({ selection: EditorSelection.range(6, 4) });
    await settle();
    expect(core.named('editor_find_selection')).toEqual([{ selectionFrom: 4, selectionTo: 6, requestId: scanId + 1 }]);
    expect(uiState.findReplace.currentMatch).toBe(2);
  });

  it('sends a large document once typing pauses, in the editor or in the find field, not on every keystroke', async () => {
    vi.useFakeTimers();
    try {
      const { held } = heldCore();
      editor('abc '.repeat(50_000));
      for (const typed of ['a', 'ab', 'abc']) show(typed);
      for (let i = 0; i < 5; i++) view.dispatch({ changes: { from: 0, insert: 'x' } });
      expect(held.length).toBe(0);
      expect(uiState.findReplace.searching).toBe(true);
      await vi.advanceTimersByTimeAsync(1000);
      expect(held.length).toBe(1);
      expect(held[0].args).toMatchObject({ search: 'abc', text: 'xxxxx' + 'abc '.repeat(50_000) });
      // A step to the next match asks for the current match only: the text is not sent again.
      view.dispatch({ selection: { anchor: 9 } });
      await vi.advanceTimersByTimeAsync(1000);
      expect(held.length).toBe(1);
    } finally {
      vi.useRealTimers();
    }
  });

  it('rescans when the text changes', () => {
    const { held } = heldCore();
    editor('abc');
    show('abc');
    view.dispatch({ changes: { from: 3, insert: ' abc' } });
    expect(held.map((h) => h.args.text)).toEqual(['abc', 'abc abc']);
  });
});

describe('errors', () => {
  it('shows a regular expression the page rejects without asking the core, and cancels the count before it', async () => {
    const { core } = heldCore();
    editor('abc');
    show('a', regex);
    show('(', regex);
    await settle();
    expect(core.named('editor_find_scan').map((a) => a.search)).toEqual(['a']);
    expect(core.named('cancel_editor_find').length).toBeGreaterThan(0);
    expect(matchCountText(uiState.findReplace)).toBe('Regex error');
  });

  it.each([
    ['Invalid regex: bad repetition', 'invalid-pattern', 'Regex error', 0, false],
    ['Cancelled', 'cancelled', '3/5', 5, true],
    ['Failed to join find scan task: boom', 'task-failed', '3/5', 5, false],
  ] as const)('a count failing with "%s" (%s) shows %s', async (message, kind, shown, count, stillSearching) => {
    const { held, release } = heldCore();
    const logged = vi.spyOn(console, 'error').mockImplementation(() => {});
    editor('a+ a+ a+ a+ a+');
    show('a+', regex);
    await release(0, 5, 3);
    view.dispatch({ changes: { from: 0, insert: ' ' } });
    held[1].fail(new CommandError(message, kind));
    await settle();
    const find = uiState.findReplace;
    expect([matchCountText(find), find.matchCount, find.searching]).toEqual([shown, count, stillSearching]);
    expect(logged.mock.calls.length > 0).toBe(message.startsWith('Failed'));
  });
});

describe('stopping', () => {
  it('closing removes the highlights, forgets the find text, keeps the options and the replacement, and cancels', async () => {
    const { core } = heldCore();
    editor('abc');
    uiState.findReplace.replaceText = 'x';
    show('abc', { ...literal, wholeWord: true });
    const highlighted = () => view.contentDOM.querySelectorAll('.cm-searchMatch').length;
    expect(highlighted()).toBe(1);
    hideFindReplace();
    expect(highlighted()).toBe(0);
    await settle();
    const find = uiState.findReplace;
    expect([find.visible, find.findText, find.replaceText, find.wholeWord, find.searching]).toEqual([false, '', 'x', true, false]);
    expect(getSearchQuery(view.state).search).toBe('');
    expect(core.named('cancel_editor_find')).toHaveLength(1);
  });

  it('typing with the panel closed asks nothing of the core once its count is cancelled', async () => {
    const { core } = heldCore();
    editor('abc');
    show('abc');
    hideFindReplace();
    for (let i = 0; i < 5; i++) view.dispatch({ changes: { from: 0, insert: 'x' } });
    await settle();
    expect(core.calls.map((c) => c.command)).toEqual(['editor_find_scan', 'cancel_editor_find']);
  });

  it('a document switch cancels the count and ignores its late answer', async () => {
    const { core, release } = heldCore();
    editor('abc');
    show('abc');
    editorFindService.cancel();
    expect(uiState.findReplace.searching).toBe(false);
    await release(0, 1, 1);
    expect(core.named('cancel_editor_find')).toHaveLength(1);
    expect(uiState.findReplace.matchCount).toBe(0);
  });
});

it('replace all is one transaction: a single undo restores the text', () => {
  heldCore();
  editor('cat concat cats');
  uiState.findReplace.replaceText = 'dog';
  show('cat');
  replaceAllMatches(view);
  expect(view.state.doc.toString()).toBe('dog condog dogs');
  undo(view);
  expect(view.state.doc.toString()).toBe('cat concat cats');
});
