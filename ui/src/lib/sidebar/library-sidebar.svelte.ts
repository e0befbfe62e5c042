// The library sidebar's state and actions: the recent list, its filter and order, the sidebar search, the
// library mutations the page reports, opening a listed file, and the per-file actions. The component renders it.
import {
  FILE_EVENTS,
  cancelSidebarSearch,
  defaultSearchOptions,
  duplicateAsVellum,
  duplicateFile,
  getRecentFiles,
  searchSidebarFiles,
  unlinkFromSidebar,
  type FileRecord,
  type FileSource,
  type FilterMode,
  type RecentFile,
  type SearchOptions,
  type SearchResult,
} from '$lib/files/files-service';
import { errorMessage } from '$lib/platform/bridge';
import { emit, listen } from '$lib/platform/events';
import { unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import { notifyLibraryMutation, setPendingOpenFile, sidebarBridge, type LibraryMutation } from '$lib/stores/sidebar-bridge.svelte';
import { setSidebarOpen } from '$lib/stores/sidebar-context.svelte';
import { uiState } from '$lib/stores/ui-state.svelte';
import { bindShortcut } from '$lib/shortcuts/bind';
import { lastPathComponent } from '$lib/shell/logic';
import { toast } from '$lib/toast';
import { SidebarKeyboardNavigator } from './keyboard-navigator.svelte';
import { SidebarRefreshScheduler } from './refresh-scheduler';
import { filterRecords, groupSections, keepUnchanged, restoreAt, sortRecords, withoutPath, type Section, type SortMode } from './library';
import { SEARCH_DELAY_MS, searchFailureText, sortSearchResults } from './search';

export const RECENT_LIMIT = 120;

/** Text of a failure for the load error box: the error's text, else the fallback. */
function failureText(error: unknown, fallback: string): string {
  const text = typeof error === 'string' ? error : error instanceof Error ? error.message : '';
  return text || fallback;
}

export class LibrarySidebarState {
  recentFiles = $state.raw<RecentFile[]>([]);
  filterMode = $state<FilterMode>('unified');
  sortMode = $state<SortMode>('recently-opened');
  loading = $state(false);
  loadError = $state('');
  query = $state('');
  searchOptions = $state<SearchOptions>({ ...defaultSearchOptions });
  searchResults = $state.raw<SearchResult[]>([]);
  /** The text the shown results were found for: until a newer search answers, the field may hold more. */
  resultsQuery = $state('');
  isSearchLoading = $state(false);
  /** A search waits for a pause in typing: the list shows it as loading rather than as empty. */
  searchPending = $state(false);
  /** Raised to ask the search field for the focus. */
  focusRequest = $state(0);
  /** Number of the latest search: answers to older ones are dropped. */
  #searchSequence = 0;
  #pendingSearch: ReturnType<typeof setTimeout> | undefined;
  #searchInputs = '';
  #searchText = '';
  #open = false;
  /** A file the sidebar opened is on its way or current: background reloads wait so the list stays still. */
  openedFromSidebar: { path: string } | undefined = undefined;
  revealPath: string | undefined = undefined;
  listElement: HTMLElement | null = null;

  searchMode = $derived(this.query.trim() !== '');
  shown: FileRecord[] = $derived(
    this.searchMode
      ? sortSearchResults(this.searchResults, this.sortMode)
      : sortRecords(filterRecords(this.recentFiles, this.filterMode), this.sortMode),
  );
  sections: Section<FileRecord>[] = $derived(
    this.searchMode
      ? this.shown.length
        ? [{ key: 'all', label: undefined, records: this.shown }]
        : []
      : groupSections(this.shown, this.sortMode, Date.now()),
  );
  /** The clear button shows while the field holds anything, blanks included, or an option is on. */
  canClearSearch = $derived(this.query !== '' || Object.values(this.searchOptions).some(Boolean));
  /** The shown records in the order of the cards: a file without a time sorts first yet sits in "Older". */
  displayed = $derived(this.sections.flatMap((section) => section.records));
  activePath = $derived(sidebarBridge.pendingOpenFile?.path ?? uiState.currentFilePath);

  readonly scheduler = new SidebarRefreshScheduler({
    isSuppressed: () => this.openedFromSidebar !== undefined,
    isSearchMode: () => this.searchMode,
    refreshRecent: (showLoading) => this.loadRecent(showLoading),
    refreshSearch: () => this.runSearch(),
  });

  readonly navigator = new SidebarKeyboardNavigator({
    records: () => this.displayed,
    container: () => this.listElement,
    open: (path, source, byEnter) => void this.openFile(path, source, undefined, { focusEditor: byEnter }),
  });

  /** Registers the bridge hooks and the core's event, and asks for the first load; returns the unmount. */
  mount(): () => void {
    const handle = (mutation: LibraryMutation) => this.handleLibraryMutation(mutation);
    const activate = () => this.activateSearch();
    sidebarBridge.handleLibraryMutation = handle;
    sidebarBridge.requestActivateSearch = activate;
    const unbindFindFiles = bindShortcut('Mod+P', activate, { preventDefault: true, ignoreInputs: false });
    let unlisten: (() => void) | undefined;
    let mounted = true;
    listen<string | null>(FILE_EVENTS.recentUpdated, (event) =>
      this.handleLibraryMutation(event.payload === 'saved' ? { kind: 'saved' } : { kind: 'sync' }),
    ).then((stop) => (mounted ? (unlisten = stop) : stop()));
    this.scheduler.requestRecent({ priority: 'immediate', showLoading: true });
    return () => {
      mounted = false;
      this.scheduler.destroy();
      this.#dropPendingSearch();
      this.#searchSequence++;
      this.#cancelSearch();
      unbindFindFiles();
      unlisten?.();
      if (sidebarBridge.handleLibraryMutation === handle) sidebarBridge.handleLibraryMutation = undefined;
      if (sidebarBridge.requestActivateSearch === activate) sidebarBridge.requestActivateSearch = undefined;
    };
  }

  async loadRecent(showLoading: boolean): Promise<void> {
    if (showLoading) {
      this.loading = true;
      this.loadError = '';
    }
    try {
      this.recentFiles = keepUnchanged(this.recentFiles, await getRecentFiles(RECENT_LIMIT));
      this.#revealAfterChange();
    } catch (e) {
      // A quiet reload that fails is the scheduler's to log.
      if (!showLoading) throw e;
      this.loadError = failureText(e, 'Failed to load recent files.');
    } finally {
      this.loading = false;
    }
  }

  setQuery(text: string): void {
    this.query = text;
    this.#searchInputsChanged();
  }

  toggleOption(option: keyof SearchOptions): void {
    this.searchOptions[option] = !this.searchOptions[option];
    this.#searchInputsChanged();
  }

  clearSearch(): void {
    this.query = '';
    this.searchOptions = { ...defaultSearchOptions };
    this.focusRequest++;
    this.#searchInputsChanged();
  }

  /** Mod+P and "Find Files...": a fresh search over every file, in an open sidebar. */
  activateSearch(): void {
    this.filterMode = 'unified';
    this.query = '';
    this.searchOptions = { ...defaultSearchOptions };
    this.navigator.reset();
    setSidebarOpen(true);
    this.setOpen(true);
    this.#searchInputsChanged();
    this.focusRequest++;
  }

  /** The pane opened or closed; opening asks for the search field's focus unless told otherwise. */
  setOpen(open: boolean, focus = true): void {
    if (open === this.#open) return;
    this.#open = open;
    if (open && focus) this.focusRequest++;
    else this.sidebarClosed();
    this.#searchInputsChanged();
  }

  #searchInputsChanged(): void {
    const text = this.query.trim();
    const { caseSensitive, wholeWord, useRegex } = this.searchOptions;
    const inputs = JSON.stringify([text, this.filterMode, caseSensitive, wholeWord, useRegex, this.#open]);
    if (inputs === this.#searchInputs) return;
    const wasSearching = this.#searchText !== '';
    this.#searchInputs = inputs;
    this.#searchText = text;
    this.#dropPendingSearch();
    if (!text) {
      // Whatever answer is still to come is stale now; the first search of a page still gets number 1.
      if (wasSearching) this.#searchSequence++;
      this.searchResults = [];
      this.isSearchLoading = false;
      this.loadError = '';
      this.navigator.resetToFile(uiState.currentFilePath);
      this.#cancelSearch();
      return;
    }
    if (!this.#open) return;
    // The core stops the work at once; the next search waits for a pause in typing.
    this.#cancelSearch();
    this.searchPending = true;
    this.#pendingSearch = setTimeout(() => {
      this.#dropPendingSearch();
      void this.runSearch();
    }, SEARCH_DELAY_MS);
  }

  #dropPendingSearch(): void {
    clearTimeout(this.#pendingSearch);
    this.#pendingSearch = undefined;
    this.searchPending = false;
  }

  #cancelSearch(): void {
    cancelSidebarSearch().catch((e) => console.error('[Sidebar] Failed to cancel the search', e));
  }

  async runSearch(): Promise<void> {
    const requestId = ++this.#searchSequence;
    // An answer belongs to the inputs it was asked with: once the field or an option changed, it is dropped
    // even before the next search starts, so the list never shows another text's results as new.
    const inputs = this.#searchInputs;
    const current = () => requestId === this.#searchSequence && inputs === this.#searchInputs;
    this.isSearchLoading = true;
    this.loadError = '';
    try {
      const query = this.query.trim();
      const results = await searchSidebarFiles(query, this.filterMode, requestId, { ...this.searchOptions });
      if (!current()) return;
      this.searchResults = results;
      this.resultsQuery = query;
      this.navigator.resetToFile(uiState.currentFilePath);
    } catch (e) {
      if (!current()) return;
      // A cancelled search is one this sidebar replaced or abandoned itself.
      const message = searchFailureText(e);
      if (message !== undefined) this.loadError = message;
    } finally {
      if (requestId === this.#searchSequence) this.isSearchLoading = false;
    }
  }

  endOpenedFromSidebar(): void {
    this.openedFromSidebar = undefined;
    this.scheduler.releaseDeferred();
  }

  handleLibraryMutation(mutation: LibraryMutation): void {
    switch (mutation.kind) {
      case 'created':
      case 'saved':
        this.endOpenedFromSidebar();
        this.scheduler.requestActive({ priority: 'immediate' });
        break;
      case 'opened':
        if (mutation.origin === 'sidebar') this.scheduler.requestActive({ priority: 'background' });
        else this.#revealOpened(mutation.path, mutation.source);
        break;
      case 'sync':
        this.scheduler.requestActive({ priority: 'background' });
        break;
      case 'duplicated':
        this.#revealOpened(mutation.path, mutation.source);
        break;
      case 'removed':
        this.recentFiles = withoutPath(this.recentFiles, mutation.path).list;
        this.searchResults = withoutPath(this.searchResults, mutation.path).list;
        if (this.revealPath === mutation.path) this.revealPath = undefined;
        this.#revealAfterChange();
        this.endOpenedFromSidebar();
        this.scheduler.requestActive({ priority: 'immediate' });
        break;
      case 'renamed':
        if (this.revealPath === mutation.from) this.revealPath = mutation.to;
        this.endOpenedFromSidebar();
        this.scheduler.requestActive({ priority: 'immediate' });
        break;
    }
  }

  #revealOpened(path: string, source: FileSource): void {
    this.revealPath = path;
    this.query = '';
    if (this.filterMode !== 'unified' && this.filterMode !== source) this.filterMode = 'unified';
    this.#searchInputsChanged();
    this.endOpenedFromSidebar();
    this.scheduler.requestActive({ priority: 'immediate' });
  }

  #revealAfterChange(): void {
    const path = this.revealPath;
    if (path === undefined || this.searchMode) return;
    if (this.shown.some((r) => r.path === path)) {
      this.navigator.revealHighlight(path);
      this.revealPath = undefined;
    } else if (this.recentFiles.some((r) => r.path === path)) {
      this.revealPath = undefined;
    }
  }

  setFilterMode(mode: FilterMode): void {
    if (mode === this.filterMode) return;
    this.filterMode = mode;
    this.#searchInputsChanged();
    this.#afterOrderChange(true);
  }

  setSortMode(mode: SortMode): void {
    if (mode === this.sortMode) return;
    this.sortMode = mode;
    this.#afterOrderChange(false);
  }

  #afterOrderChange(filterOnly: boolean): void {
    this.navigator.scrollToTop();
    this.navigator.resetToFile(uiState.currentFilePath);
    if (this.searchMode) {
      this.endOpenedFromSidebar();
      this.scheduler.requestActive({ priority: 'immediate' });
      return;
    }
    // Switching tabs while walking files opened from the list keeps the list still.
    if (filterOnly && this.openedFromSidebar) return;
    this.endOpenedFromSidebar();
    this.scheduler.requestRecent({ priority: 'immediate' });
  }

  refreshButton(): void {
    this.endOpenedFromSidebar();
    this.navigator.reset();
    this.scheduler.requestActive({ priority: 'immediate', showLoading: true });
  }

  sidebarClosed(): void {
    this.endOpenedFromSidebar();
    this.scheduler.requestRecent({ priority: 'immediate' });
  }

  /** The editor's current document changed: only the file opened from the list keeps the list still. */
  currentDocumentChanged(path: string | undefined): void {
    if (this.openedFromSidebar && !sidebarBridge.pendingOpenFile && path !== this.openedFromSidebar.path) {
      this.endOpenedFromSidebar();
    }
  }

  /** Escape in the search field empties it; on an empty field it hands the focus back to the editor. */
  escapeSearch(): void {
    if (this.query !== '') this.setQuery('');
    else uiState.activeView?.focus();
  }

  /**
   * Opens a listed file. `focusEditor`: a click or Enter on a result, after which typing goes to the editor;
   * the arrow keys walk the list and leave the focus where it is.
   */
  async openFile(path: string, source: FileSource, lineNumber?: number, { focusEditor = false } = {}): Promise<void> {
    if (path === uiState.currentFilePath) {
      if (focusEditor) uiState.activeView?.focus();
      return;
    }
    if (!(await unsavedChangesGuard())) return;
    const record = this.shown.find((r) => r.path === path);
    if (!record) {
      toast.error('This file authorization expired. Refresh the sidebar and try again.');
      return;
    }
    this.openedFromSidebar = { path };
    this.navigator.focusHighlight(path);
    setPendingOpenFile({ path, source, requestId: Date.now(), revealInRecentList: false, lineNumber, focusEditor });
    await emit(FILE_EVENTS.openPath, {
      documentId: record.document_id,
      documentGeneration: record.document_generation,
      path,
      source,
      lineNumber: lineNumber ?? null,
    }).catch((e) => console.error('[Sidebar] Failed to open file', e));
  }

  async duplicate(record: FileRecord, asVellum: boolean): Promise<void> {
    const what = asVellum ? 'Duplicated as vellum' : 'Duplicated as';
    try {
      const copy = await (asVellum ? duplicateAsVellum(record) : duplicateFile(record));
      notifyLibraryMutation({ kind: 'duplicated', path: copy.displayPath, source: asVellum ? 'vellums' : record.source });
      toast.success(`${what} "${lastPathComponent(copy.displayPath)}"`);
    } catch (e) {
      toast.error(`${asVellum ? 'Failed to duplicate as vellum' : 'Failed to duplicate'}: ${errorMessage(e)}`);
    }
  }

  async unlink(record: FileRecord): Promise<void> {
    if (record.document_id === uiState.currentDocumentId && !(await unsavedChangesGuard())) return;
    const recent = withoutPath(this.recentFiles, record.path);
    const found = withoutPath(this.searchResults, record.path);
    const [original, originalResult] = [this.recentFiles[recent.index], this.searchResults[found.index]];
    this.recentFiles = recent.list;
    this.searchResults = found.list;
    try {
      await unlinkFromSidebar(record);
    } catch (e) {
      if (original) this.recentFiles = restoreAt(this.recentFiles, original, recent.index);
      if (originalResult) this.searchResults = restoreAt(this.searchResults, originalResult, found.index);
      toast.error(`Failed to unlink: ${errorMessage(e)}`);
    }
  }
}
