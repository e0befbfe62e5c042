// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '$lib/platform/bridge';
import { fakeCore } from '$lib/testing/fake-core';
import type { RecentFile, SearchResult } from '$lib/files/files-service';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import { sidebarContext } from '$lib/stores/sidebar-context.svelte';
import { uiState } from '$lib/stores/ui-state.svelte';
import { LibrarySidebarState } from './library-sidebar.svelte';

function result(name: string, final_score = 1): SearchResult {
  return {
    path: `/vellums/${name}`,
    file_name: name,
    extension: 'md',
    source: 'vellums',
    size_bytes: 10,
    file_modified_app_at: 0,
    file_modified_disk_at: null,
    document_id: `doc-${name}`,
    document_generation: 2,
    match_count: 1,
    matched_lines: [{ line_number: 7, fragments: [{ text: name, is_match: true }] }],
    filename_fragments: [{ text: name, is_match: true }],
    final_score,
  };
}

const recent: RecentFile[] = [
  { ...result('r'), language: 'markdown', updated_at: 0 } as unknown as RecentFile,
];

/** Searches answered by hand: each call waits until the test settles it. */
type Answer = { resolve(value: SearchResult[]): void; reject(error: unknown): void };
let answers: Map<number, Answer>;
let sidebar: LibrarySidebarState;
let unmount: () => void;

const flush = () => vi.advanceTimersByTimeAsync(0);
const names = () => sidebar.shown.map((r) => r.file_name);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  uiState.currentFilePath = undefined;
  sidebarBridge.pendingOpenFile = undefined;
  sidebarContext.open = true;
  answers = new Map();
});

afterEach(() => {
  unmount?.();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function mounted() {
  const core = fakeCore({
    get_recent_files: () => recent,
    search_sidebar_files: (args) =>
      new Promise((resolve, reject) => answers.set(args.requestId as number, { resolve: resolve as Answer['resolve'], reject })),
  });
  sidebar = new LibrarySidebarState();
  unmount = sidebar.mount();
  sidebar.setOpen(true);
  await flush();
  return core;
}

async function typeQuery(text: string) {
  for (let i = 1; i <= text.length; i++) {
    sidebar.setQuery(text.slice(0, i));
    await vi.advanceTimersByTimeAsync(50);
  }
}

describe('search trigger', () => {
  it('typing quickly cancels on every change and runs one search 120 ms after the last key', async () => {
    const core = await mounted();
    const cancelsBefore = core.named('cancel_sidebar_search').length;
    await typeQuery('Abc');
    expect(core.named('search_sidebar_files')).toEqual([]);
    expect(core.named('cancel_sidebar_search')).toHaveLength(cancelsBefore + 3);
    await vi.advanceTimersByTimeAsync(70);
    expect(core.named('search_sidebar_files')).toEqual([
      { query: 'Abc', filterMode: 'unified', requestId: 1, caseSensitive: false, wholeWord: false, useRegex: false, limit: 80 },
    ]);
    answers.get(1)!.resolve([result('low', 1), result('high', 9)]);
    await flush();
    expect(sidebar.searchMode).toBe(true);
    expect(names()).toEqual(['high', 'low']);
    expect(sidebar.navigator.highlightedPath).toBe('/vellums/high');
  });

  it('a query of blanks is no search and shows the recent list', async () => {
    const core = await mounted();
    sidebar.setQuery('   ');
    await vi.advanceTimersByTimeAsync(500);
    expect(core.named('search_sidebar_files')).toEqual([]);
    expect(sidebar.searchMode).toBe(false);
    expect(names()).toEqual(['r']);
  });

  it('drops answers of older searches, successes and failures alike', async () => {
    await mounted();
    sidebar.setQuery('a');
    await vi.advanceTimersByTimeAsync(120);
    sidebar.toggleOption('caseSensitive');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(2)!.resolve([result('new')]);
    answers.get(1)!.resolve([result('old')]);
    await flush();
    expect(names()).toEqual(['new']);
    sidebar.toggleOption('wholeWord');
    await vi.advanceTimersByTimeAsync(120);
    sidebar.setQuery('ab');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(4)!.resolve([result('newest')]);
    answers.get(3)!.reject('regex parse error');
    await flush();
    expect(sidebar.loadError).toBe('');
    expect(sidebar.isSearchLoading).toBe(false);
    expect(names()).toEqual(['newest']);
  });

  it('an answer that comes after the field changed is dropped, before the next search has started', async () => {
    await mounted();
    sidebar.setQuery('q');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(1)!.resolve([result('q-hit')]);
    await flush();
    expect([names(), sidebar.resultsQuery]).toEqual([['q-hit'], 'q']);
    sidebar.setQuery('qu');
    await vi.advanceTimersByTimeAsync(120);
    sidebar.setQuery('quince');
    answers.get(2)!.resolve([result('qu-hit')]);
    await flush();
    expect([names(), sidebar.resultsQuery]).toEqual([['q-hit'], 'q']);
    await vi.advanceTimersByTimeAsync(120);
    answers.get(3)!.resolve([result('quince-hit')]);
    await flush();
    expect([names(), sidebar.resultsQuery, sidebar.isSearchLoading]).toEqual([['quince-hit'], 'quince', false]);
  });

  it('closing the sidebar within 120 ms drops the pending search; opening it again runs the search', async () => {
    const core = await mounted();
    sidebar.setQuery('abc');
    await vi.advanceTimersByTimeAsync(100);
    sidebar.setOpen(false);
    await vi.advanceTimersByTimeAsync(500);
    expect(core.named('search_sidebar_files')).toEqual([]);
    sidebar.setOpen(true);
    await vi.advanceTimersByTimeAsync(120);
    expect(core.named('search_sidebar_files')).toMatchObject([{ query: 'abc' }]);
  });

  it('a cancelled search shows nothing and keeps the results; other failures show their text', async () => {
    await mounted();
    sidebar.setQuery('a');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(1)!.resolve([result('kept')]);
    await flush();
    sidebar.refreshButton();
    await flush();
    answers.get(2)!.reject(new CommandError('Search cancelled.', 'cancelled'));
    await flush();
    expect(sidebar.loadError).toBe('');
    expect(names()).toEqual(['kept']);
    sidebar.setQuery('(');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(3)!.reject(new CommandError('Invalid regular expression: missing )', 'invalid-pattern'));
    await flush();
    expect(sidebar.loadError).toBe('Invalid regular expression: missing )');
    expect(sidebar.isSearchLoading).toBe(false);
  });
});

describe('search controls', () => {
  it('clear search empties the query and turns every option off, and the recent list returns', async () => {
    await mounted();
    expect(sidebar.canClearSearch).toBe(false);
    sidebar.toggleOption('useRegex');
    expect(sidebar.canClearSearch).toBe(true);
    sidebar.setQuery('x');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(1)!.resolve([result('found')]);
    await flush();
    const focus = sidebar.focusRequest;
    sidebar.clearSearch();
    expect(sidebar.query).toBe('');
    expect(sidebar.searchOptions).toEqual({ caseSensitive: false, wholeWord: false, useRegex: false });
    expect(sidebar.canClearSearch).toBe(false);
    expect(sidebar.focusRequest).toBe(focus + 1);
    expect(names()).toEqual(['r']);
  });

  it('activating search from the bridge or Mod+P in a text field opens the sidebar and asks for the focus', async () => {
    await mounted();
    sidebar.setFilterMode('local');
    sidebar.setQuery('x');
    sidebar.toggleOption('wholeWord');
    sidebar.setOpen(false);
    sidebarContext.open = false;
    const focus = sidebar.focusRequest;
    sidebarBridge.requestActivateSearch!();
    expect(sidebarContext.open).toBe(true);
    expect(sidebar.focusRequest).toBeGreaterThan(focus);
    expect([sidebar.filterMode, sidebar.query, sidebar.searchOptions.wholeWord]).toEqual(['unified', '', false]);

    const field = document.body.appendChild(document.createElement('input'));
    sidebar.setQuery('y');
    const event = new KeyboardEvent('keydown', { key: 'p', code: 'KeyP', ctrlKey: true, bubbles: true, cancelable: true });
    field.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(true);
    expect(sidebar.query).toBe('');
    field.remove();
  });

  it('a pane restored open leaves the focus alone; opening it asks for it; Escape empties the field, then leaves it', async () => {
    await mounted();
    sidebar.setOpen(false);
    const asked = sidebar.focusRequest;
    sidebar.setOpen(true, false);
    expect(sidebar.focusRequest).toBe(asked);
    sidebar.setOpen(false);
    sidebar.setOpen(true);
    expect(sidebar.focusRequest).toBe(asked + 1);

    const focus = vi.fn();
    uiState.activeView = { focus } as never;
    sidebar.setQuery('abc');
    sidebar.escapeSearch();
    expect(sidebar.query).toBe('');
    expect(focus).not.toHaveBeenCalled();
    sidebar.escapeSearch();
    expect(focus).toHaveBeenCalledOnce();
    uiState.activeView = undefined;
  });

  it('a matched line opens its file at that line; a removed file leaves the results at once', async () => {
    const core = await mounted();
    sidebar.setQuery('a');
    await vi.advanceTimersByTimeAsync(120);
    answers.get(1)!.resolve([result('one'), result('two')]);
    await flush();
    await sidebar.openFile('/vellums/two', 'vellums', 7);
    expect(sidebarBridge.pendingOpenFile).toMatchObject({ path: '/vellums/two', lineNumber: 7 });
    expect(core.named('plugin:event|emit').at(-1)).toMatchObject({
      event: 'files://open-path',
      payload: { documentId: 'doc-two', documentGeneration: 2, path: '/vellums/two', lineNumber: 7 },
    });
    sidebar.handleLibraryMutation({ kind: 'removed', path: '/vellums/one' });
    expect(names()).toEqual(['two']);
  });
});
