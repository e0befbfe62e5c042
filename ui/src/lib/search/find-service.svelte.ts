// Drives the editor's own search (query, highlights, stepping, replacing) and asks the core for the match
// count and the current match, so that no count ever runs in the page.
import type { EditorView } from '@codemirror/view';
import {
  SearchQuery,
  findNext,
  findPrevious,
  getSearchQuery,
  replaceAll,
  replaceNext,
  setSearchQuery,
} from '@codemirror/search';
import { errorMessage, invokeCommand, isErrorKind } from '$lib/platform/bridge';
import { uiState } from '$lib/stores/ui-state.svelte';
import { findHighlightEffects } from './find-highlight';
import { translateUserPattern } from './user-pattern';

export interface FindOptions {
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
}

interface FindScanResult {
  requestId: number;
  matchCount: number;
  currentMatch: number;
  approximate: boolean;
}

/** The find text whose first answer has arrived; until then the panel says it is searching. */
export const findProgress = $state({ answeredText: undefined as string | undefined });

let requestCounter = 0;
let latestId = 0;
let inFlightId = 0;
let scanKey: { length: number; query: string } | undefined;
// The find text as typed; the editor's query holds its translation.
let typedSearch = '';

function queryKey(query: SearchQuery): string {
  const { search, caseSensitive, literal, regexp, wholeWord } = query;
  return JSON.stringify({ search, caseSensitive, literal, regexp, wholeWord });
}

export function resetFindCounts(): void {
  const find = uiState.findReplace;
  find.matchCount = 0;
  find.currentMatch = 0;
  find.searching = false;
  find.searchError = '';
}

// A count ships the whole text to the core: in a large document it is asked for once typing pauses (in the
// editor or in the find field), so the text goes at most once per pause, never once per keystroke.
const LARGE_DOCUMENT = 100_000;
let pendingScan: ReturnType<typeof setTimeout> | undefined;

function scanDelay(length: number): number {
  if (length < LARGE_DOCUMENT) return 0;
  return length < 10_000_000 ? 400 : 1000;
}

function clearPendingScan(): void {
  clearTimeout(pendingScan);
  pendingScan = undefined;
}

// Whether the core may be counting or holding a count for this window: from the first scan sent until
// the cancel. At start it may still hold one from before a reload of the page.
let coreMayHoldScan = true;

export function stopFindStats(): void {
  clearPendingScan();
  scanKey = undefined;
  latestId = 0;
  inFlightId = 0;
  uiState.findReplace.searching = false;
  uiState.findReplace.searchError = '';
  // Every keystroke with the panel closed comes here: only a count the core may have needs the request.
  if (!coreMayHoldScan) return;
  coreMayHoldScan = false;
  invokeCommand('cancel_editor_find').catch(() => {});
}

/** The editor's search query for what the user typed: a regular expression gets the Unicode classes
 *  that the core's count gives it too. */
export function editorSearchQuery(search: string, replace: string, options: FindOptions): SearchQuery {
  return new SearchQuery({
    search: options.useRegex ? translateUserPattern(search) : search,
    replace,
    caseSensitive: options.caseSensitive,
    literal: !options.useRegex,
    regexp: options.useRegex,
    wholeWord: options.wholeWord,
  });
}

export function applyFindQuery(view: EditorView | undefined, search: string, replace: string, options: FindOptions): void {
  typedSearch = search;
  const query = editorSearchQuery(search, replace, options);
  view?.dispatch({ effects: [...findHighlightEffects(view), setSearchQuery.of(query)] });
  // A new query or a new editor (rebuilt under the panel) is counted afresh, never answered from the
  // positions of an earlier count.
  refreshFindStats(view, false, true);
}

export function refreshFindStats(view: EditorView | undefined, docChanged = false, forceRescan = false): void {
  const find = uiState.findReplace;
  if (!view || !find.visible || find.findText === '') {
    resetFindCounts();
    stopFindStats();
    return;
  }
  const query = getSearchQuery(view.state);
  if (!query.valid) {
    resetFindCounts();
    stopFindStats();
    if (query.regexp) {
      find.searchError = 'Invalid regex';
      findProgress.answeredText = typedSearch;
    }
    return;
  }
  const { anchor, head } = view.state.selection.main;
  const selectionFrom = Math.min(anchor, head);
  const selectionTo = Math.max(anchor, head);
  find.searching = true;

  const key = queryKey(query);
  const length = view.state.doc.length;
  if (forceRescan || docChanged || !scanKey || scanKey.length !== length || scanKey.query !== key) {
    scanKey = { length, query: key };
    const requestId = ++requestCounter;
    latestId = inFlightId = requestId;
    find.searchError = '';
    clearPendingScan();
    const delay = docChanged || forceRescan ? scanDelay(length) : 0;
    if (delay === 0) {
      startScan(view, query, typedSearch, selectionFrom, selectionTo, requestId);
      return;
    }
    const search = typedSearch;
    pendingScan = setTimeout(() => {
      pendingScan = undefined;
      const { anchor: a, head: h } = view.state.selection.main;
      startScan(view, getSearchQuery(view.state), search, Math.min(a, h), Math.max(a, h), requestId);
    }, delay);
    return;
  }
  if (inFlightId !== 0) return;
  const requestId = ++requestCounter;
  latestId = requestId;
  invokeCommand<FindScanResult>('editor_find_selection', { selectionFrom, selectionTo, requestId }).then(
    (answer) => {
      if (requestId !== latestId) return;
      takeCounts(answer);
    },
    () => {
      if (requestId === latestId) find.searching = false;
    },
  );
}

function takeCounts(answer: FindScanResult): void {
  const find = uiState.findReplace;
  find.matchCount = answer.matchCount;
  find.currentMatch = answer.currentMatch;
  find.searching = false;
}

function startScan(
  view: EditorView,
  query: SearchQuery,
  search: string,
  selectionFrom: number,
  selectionTo: number,
  requestId: number,
): void {
  const find = uiState.findReplace;
  coreMayHoldScan = true;
  invokeCommand<FindScanResult>('editor_find_scan', {
    text: view.state.doc.toString(),
    search,
    caseSensitive: query.caseSensitive,
    wholeWord: query.wholeWord,
    useRegex: !query.literal,
    selectionFrom,
    selectionTo,
    requestId,
  })
    .then(
      (answer) => {
        if (requestId !== latestId) return;
        takeCounts(answer);
        find.searchError = '';
        findProgress.answeredText = search;
      },
      (failure) => {
        const message = errorMessage(failure);
        if (requestId !== latestId || isErrorKind(failure, 'cancelled')) return;
        find.searching = false;
        findProgress.answeredText = search;
        if (isErrorKind(failure, 'invalid-pattern')) {
          find.searchError = message;
          find.matchCount = 0;
          find.currentMatch = 0;
        } else {
          find.searchError = '';
          console.error('Editor find scan error:', message);
        }
      },
    )
    .finally(() => {
      if (inFlightId === requestId) inFlightId = 0;
    });
}

// The component's commands open its own search panel when the query is not valid; ours stays the only one.
function runSearchCommand(command: (view: EditorView) => boolean, view: EditorView | undefined, focus: boolean): void {
  if (!view || !getSearchQuery(view.state).valid) return;
  command(view);
  if (focus) view.focus();
}

export const findNextMatch = (view: EditorView | undefined, focus = false) => runSearchCommand(findNext, view, focus);
export const findPreviousMatch = (view: EditorView | undefined, focus = false) => runSearchCommand(findPrevious, view, focus);
export const replaceCurrentMatch = (view: EditorView | undefined, focus = false) => runSearchCommand(replaceNext, view, focus);
export const replaceAllMatches = (view: EditorView | undefined, focus = false) => runSearchCommand(replaceAll, view, focus);

/** Hides the panel and forgets the find text; the options and the replacement stay for the next opening. */
export function hideFindReplace(): void {
  const find = uiState.findReplace;
  find.visible = false;
  find.findText = '';
  applyFindQuery(uiState.activeView, '', find.replaceText, find);
}

export const editorFindService = {
  onViewUpdate: (view: EditorView, documentChanged: boolean) => refreshFindStats(view, documentChanged),
  cancel: stopFindStats,
};
