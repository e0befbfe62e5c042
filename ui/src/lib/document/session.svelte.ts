// The one open document of the main page and every road by which another one becomes open: new untitled,
// the picker, the sidebar, external open (external-open.ts), the last active document and reopening with
// another encoding (the question itself: encoding-choice.svelte.ts).
import { tick } from 'svelte';
import { invokeCommand, invokeText } from '$lib/platform/bridge';
import type { DocumentDescriptor } from '$lib/files/files-service';
import { ExternalOpens } from './external-open';
import { memoryPressureNudge } from './memory';
import { noteEdit } from './autosave';
import { EncodingChoices, encodingChoiceOf, type EncodingChoice } from './encoding-choice.svelte';
import { preferences, type Encoding, type LineEnding } from '$lib/stores/settings.svelte';
import {
  closePopup,
  hideLoader,
  setLoaderMessage,
  startLoaderProgress,
  stopLoaderProgress,
  uiState,
} from '$lib/stores/ui-state.svelte';
import { unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import {
  clearPendingOpenFile,
  notifyLibraryMutation,
  setPendingOpenFile,
  sidebarBridge,
} from '$lib/stores/sidebar-bridge.svelte';
import { Text } from '@codemirror/state';
import {
  applyEditorChange,
  createEditorHandle,
  createEditorState,
  disposeEditorHandle,
  editorText,
  smallestChange,
  type EditorHandle,
} from '$lib/editor/handle';
import { toast } from '$lib/toast';
import {
  baseNameOf,
  descriptorOf,
  documentKeyOf,
  errorMessageOf,
  normalizeLineBreaks,
  untitledDocument,
  type OpenDocument,
  type OpeningDocument,
  type SavedDocument,
} from './model';

export interface OpenOptions {
  forceReload?: boolean;
  encoding?: Encoding;
  silent?: boolean;
}

interface UntitledSnapshot {
  documentKey: string;
  submitted: Text;
  eol: LineEnding;
  encoding: Encoding;
}

const READ_PROGRESS = { ceiling: 65, factor: 0.06, minStep: 0.3, interval: 80, startAt: 5 };

/** What was typed into `now` since `taken`, or null when the document did not change. Deletions have no
 *  place in the next document and are left out. */
export function lateInput(taken: Text | undefined, now: Text | undefined): string | null {
  if (!taken || !now || taken === now || taken.eq(now)) return null;
  return smallestChange(taken.toString(), now.toString())?.insert ?? null;
}

export const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** A fresh handle whose state holds the text (the editor's document is the page's one copy of it) and that
 *  reports every change of it, whether a view shows it or the CSV table mirrors into it. */
function handleWith(session: DocumentSession, text: string, language: string): EditorHandle {
  const handle = createEditorHandle();
  createEditorState(handle, text, language);
  handle.onEdit = () => noteEdit(session);
  return handle;
}

export class DocumentSession {
  doc = $state.raw<OpenDocument>(untitledDocument(preferences.defaultLineEnding, preferences.defaultEncoding));
  /** Moves on with every edit; what follows the text (dirty state, detection, preview) depends on it. */
  textVersion = $state(0);
  documentLength = $state(0);
  lineCount = $state(1);
  line = $state(1);
  col = $state(1);
  selectionSize = $state(0);
  languageChoice = $state('auto');
  detectedLanguage = $state('text');
  eol = $state<LineEnding>(preferences.defaultLineEnding);
  encoding = $state<Encoding>(preferences.defaultEncoding);
  remount = $state(0);
  handle = $state.raw<EditorHandle>(handleWith(this, '', 'text'));
  readonly encodingChoices = new EncodingChoices();

  readonly activeLanguage = $derived(this.languageChoice === 'auto' ? this.detectedLanguage : this.languageChoice);
  readonly key = $derived(documentKeyOf(this.doc));
  readonly instanceKey = $derived(`${documentKeyOf(this.doc)}:${this.remount}`);
  readonly dirty = $derived.by(() => {
    const doc = this.doc;
    if (doc.source !== 'local') return false;
    void this.textVersion;
    return this.eol !== doc.lastSavedEol || !this.holds(doc.lastSaved);
  });

  // Autosave's view of the document (not reactive: only the autosave client reads them).
  editGeneration = 0;
  /** A switch waits for the core: edits of the old editor are not reported as edits of its document. */
  switching = false;
  /** The autosave failure last shown, until a save succeeds. */
  shownAutosaveFailure: string | undefined;
  pendingUntitledSnapshot: UntitledSnapshot | undefined;

  readRequestId = 0;
  /** Where the user let a local file go: what is typed after it, while the next document is got, goes there. */
  #leftAt: { key: string; text: Text } | undefined;
  readonly external = new ExternalOpens(this);
  /** Called at every switch before the new document shows (cancels the page's pending detection). */
  onSwitch: () => void = () => {};

  /** The editor's text of this moment, built from its document: read it only when it is needed. */
  currentText(): string {
    return editorText(this.handle);
  }

  /** The editor's document of this moment (immutable: keeping it keeps that state of the text). */
  editorDocument(): Text {
    return this.handle.state?.doc ?? Text.empty;
  }

  /** Whether the editor holds exactly `text`; the parts an edit did not touch are the same nodes in both
   *  documents and compare without being walked. */
  holds(text: Text): boolean {
    return this.editorDocument().eq(text);
  }

  /** Resolves once the page has drawn what changed, the editor view of a new document included. */
  async viewReady(): Promise<void> {
    await tick();
  }

  focusEditor(): void {
    this.handle.view?.focus();
  }

  /** Binds the open text to a file: the key changes, so the view is rebuilt; typing goes on in the new one. */
  async adopt(doc: SavedDocument): Promise<void> {
    const focused = this.handle.view?.hasFocus ?? false;
    this.doc = doc;
    if (!focused) return;
    await tick();
    // The rebuilt view has mostly taken the focus as it mounted; focusing again forces a layout.
    if (!this.handle.view?.hasFocus) this.focusEditor();
  }

  isCurrentDocument(descriptor: { documentId: string; displayPath: string }): boolean {
    return this.doc.kind === 'saved' && (descriptor.documentId === this.doc.documentId || descriptor.displayPath === this.doc.path);
  }

  /** Resolves once the core has answered (a failure is not reported). */
  activateUntitled(): Promise<void> {
    return invokeCommand('autosave_activate_untitled', {
      languageHint: this.languageChoice,
      eol: this.eol,
      encoding: this.encoding,
    }).then(
      () => {},
      () => {},
    );
  }

  storeLastActive(doc: { documentId: string; generation: number } | null): void {
    invokeCommand('set_last_active_document', {
      documentId: doc?.documentId ?? null,
      documentGeneration: doc?.generation ?? null,
    }).catch(() => {});
  }

  async languageFromFileName(path: string, stillCurrent: () => boolean): Promise<void> {
    const id = await invokeCommand<string | null>('detect_by_filename', { filename: baseNameOf(path) });
    if (id && stillCurrent()) {
      this.languageChoice = id;
      this.detectedLanguage = id;
    }
  }

  /** The unsaved-changes guard let the user leave: after a save the file holds its last saved text, else the
   *  editor's text of this moment is what the user left behind. */
  leaving(saved: boolean): void {
    const doc = this.doc;
    this.#leftAt = { key: this.key, text: saved && doc.kind === 'saved' ? doc.lastSaved : this.editorDocument() };
  }

  /** Taken by the road that goes on to the next document (a later road asks the guard again): where this
   *  document was left, else where it stands now. */
  #takeLeft(): { key: string; text: Text } {
    const left = this.#leftAt;
    this.#leftAt = undefined;
    return left?.key === this.key ? left : { key: this.key, text: this.editorDocument() };
  }

  /** What the switch leaving a local file takes as its text; vellums are flushed whole instead. */
  #takenOf(left: { key: string; text: Text }): Text | undefined {
    return this.key === left.key && this.doc.source === 'local' ? left.text : undefined;
  }

  // ---- switching ------------------------------------------------------------------------------------

  /**
   * Replaces the open document. A vellum is flushed first; `activate` binds the core's autosave entry to the
   * new document before the page adopts it, so a refused activation leaves no document open that autosave
   * or a later Save would write with the wrong line ending or encoding.
   */
  async switchDocument(
    text: string,
    opening: OpeningDocument,
    languageChoice = 'auto',
    detectedLanguage = 'text',
    options: {
      skipFlush?: boolean;
      activate?: () => Promise<{ eol: LineEnding; encoding: Encoding } | void>;
      /** The old editor's document as it was last taken for saving, when that happened before this call. */
      taken?: Text;
    } = {},
  ): Promise<void> {
    const previous = this.doc;
    const oldHandle = this.handle;
    const taken = options.taken ?? oldHandle.state?.doc;
    // Keys still reach the old editor while the core is awaited below; they are no edit of the document
    // being left (its text was taken already), but go with the switch into the next one.
    const wasSwitching = this.switching;
    this.switching = true;
    let late: string;
    try {
      if (previous.source === 'vellums' && !options.skipFlush) {
        await invokeCommand('autosave_flush_before_switch', { content: taken?.toString() ?? '', generation: this.editGeneration });
      }
      if (options.activate) {
        let answer;
        try {
          answer = await options.activate();
        } catch (failure) {
          await this.#recoverEntry(previous, oldHandle, taken);
          throw failure;
        }
        if (answer && opening.kind === 'saved') {
          opening = { ...opening, lastSavedEol: answer.eol, lastSavedEncoding: answer.encoding };
        }
      }
    } catch (failure) {
      this.switching = wasSwitching;
      // The old document stays open: what was typed meanwhile is one more edit of it.
      if (this.handle === oldHandle && lateInput(taken, oldHandle.state?.doc) !== null) noteEdit(this);
      throw failure;
    } finally {
      late = lateInput(taken, oldHandle.state?.doc) ?? '';
    }
    this.switching = wasSwitching;
    this.onSwitch();
    this.#resetSurface();
    previous.lastSaved = Text.empty;
    const handle = handleWith(this, text, languageChoice === 'auto' ? detectedLanguage : languageChoice);
    // What a document opens with is its saved state; kept as the editor's own document, not a second copy.
    const record: OpenDocument = { ...opening, lastSaved: handle.state!.doc };
    this.doc = record;
    this.handle = handle;
    this.remount += 1;
    this.textVersion += 1;
    this.documentLength = text.length;
    this.lineCount = this.handle.state!.doc.lines;
    this.line = 1;
    this.col = 1;
    this.selectionSize = 0;
    this.languageChoice = languageChoice;
    this.detectedLanguage = detectedLanguage;
    this.eol = record.lastSavedEol;
    this.encoding = record.lastSavedEncoding;
    uiState.csv.showTable = false;
    uiState.activeSurface = 'editor';
    this.editGeneration = 0;
    this.pendingUntitledSnapshot = undefined;
    const announced = record.kind === 'untitled' ? this.activateUntitled() : Promise.resolve();
    if (late) this.#carryLateInput(late, announced);
  }

  /** Keys typed into the old editor during a switch begin the new document, where the cursor and the next
   *  keys are; the core hears of the edit once it knows the new document. */
  #carryLateInput(late: string, announced: Promise<void>): void {
    const wasSwitching = this.switching;
    this.switching = true;
    applyEditorChange(this.handle, { from: 0, insert: late }, { selection: { anchor: late.length }, focus: false });
    this.switching = wasSwitching;
    const key = this.key;
    void announced.then(() => {
      if (this.key === key) noteEdit(this);
    });
  }

  /** After a refused activation the core's entry must again describe what the page shows. */
  async #recoverEntry(previous: OpenDocument, oldHandle: EditorHandle, taken: Text | undefined): Promise<void> {
    if (previous.kind === 'saved') {
      try {
        await invokeCommand('autosave_activate_document', {
          documentId: previous.documentId,
          documentGeneration: previous.documentGeneration,
          languageHint: this.languageChoice,
        });
        return;
      } catch {
        // the previous document is gone too: a fresh untitled one is the only safe place left
      }
    }
    // The flush already wrote the untitled text as a vellum; its created event must not bind the new page.
    // The open that failed stays current, so it still reports why.
    await this.switchDocument('', untitledDocument(preferences.defaultLineEnding, preferences.defaultEncoding), 'auto', 'text', {
      skipFlush: true,
      taken,
    });
    this.storeLastActive(null);
    await this.viewReady();
    disposeEditorHandle(oldHandle);
  }

  #resetSurface(): void {
    closePopup();
    uiState.activeView = undefined;
    const find = uiState.findReplace;
    find.findText = '';
    find.replaceText = '';
    find.matchCount = 0;
    find.currentMatch = 0;
    find.searchError = '';
  }

  // ---- new untitled ---------------------------------------------------------------------------------

  async startNewUntitled(options: { skipFlush?: boolean } = {}): Promise<void> {
    this.cancelReading();
    const oldHandle = this.handle;
    const oldLength = this.documentLength;
    const taken = this.#takenOf(this.#takeLeft());
    await this.switchDocument('', untitledDocument(preferences.defaultLineEnding, preferences.defaultEncoding), 'auto', 'text', { ...options, taken });
    this.storeLastActive(null);
    await this.viewReady();
    disposeEditorHandle(oldHandle);
    this.focusEditor();
    memoryPressureNudge(oldLength, 0);
  }

  // ---- reading --------------------------------------------------------------------------------------

  #newReadRequest(): number {
    this.encodingChoices.decline();
    return ++this.readRequestId;
  }

  /** The question the encoding dialog shows while a read waits for the user's answer. */
  get encodingChoice(): EncodingChoice | undefined {
    return this.encodingChoices.current;
  }

  cancelReading(): void {
    this.#newReadRequest();
    clearPendingOpenFile();
    invokeCommand('cancel_file_read').catch(() => {});
    stopLoaderProgress();
    hideLoader();
  }

  async openDocumentFromDescriptor(descriptor: DocumentDescriptor, lineNumber?: number | null, options: OpenOptions = {}): Promise<void> {
    const asked = sidebarBridge.pendingOpenFile;
    const focusWhenOpen = !!asked?.focusEditor && asked.path === descriptor.displayPath;
    if (!options.forceReload && this.isCurrentDocument(descriptor)) {
      if (lineNumber && this.handle.view) this.goToLine(lineNumber);
      else if (focusWhenOpen) this.focusEditor();
      clearPendingOpenFile();
      return;
    }
    const requestId = this.#newReadRequest();
    const current = () => this.readRequestId === requestId;
    const fileName = baseNameOf(descriptor.displayPath);
    const pending = sidebarBridge.pendingOpenFile;
    const reveal = pending && pending.path === descriptor.displayPath ? pending.revealInRecentList : true;
    const origin = reveal ? 'local' : 'sidebar';
    setPendingOpenFile({
      path: descriptor.displayPath,
      source: descriptor.source,
      requestId,
      revealInRecentList: reveal,
      lineNumber,
      focusEditor: focusWhenOpen,
    });
    startLoaderProgress('Reading file…', fileName, READ_PROGRESS);
    const oldHandle = this.handle;
    const oldLength = this.documentLength;
    const left = this.#takeLeft();
    const read = (encoding: Encoding | null) =>
      invokeText('read_file_content', {
        documentId: descriptor.documentId,
        documentGeneration: descriptor.generation,
        requestId,
        encoding,
      });
    try {
      let encoding: Encoding | undefined = options.encoding;
      let raw: string;
      try {
        raw = await read(encoding ?? null);
      } catch (failure) {
        const choice = encoding ? undefined : encodingChoiceOf(failure);
        if (!choice) throw failure;
        stopLoaderProgress();
        hideLoader();
        const accepted = await this.encodingChoices.ask(choice.suggestedEncoding, choice.reason);
        if (!accepted || !current()) return;
        startLoaderProgress('Reading file…', fileName, READ_PROGRESS);
        encoding = choice.suggestedEncoding;
        raw = await read(encoding);
      }
      if (!current()) return;
      stopLoaderProgress();
      setLoaderMessage('Loading into editor…', fileName, 80);
      await wait(0);
      if (!current()) return;
      const language = (await invokeCommand<string | null>('detect_by_filename', { filename: fileName })) ?? 'text';
      if (!current()) return;
      const text = normalizeLineBreaks(raw);
      const record: OpeningDocument = {
        kind: 'saved',
        documentId: descriptor.documentId,
        documentGeneration: descriptor.generation,
        path: descriptor.displayPath,
        source: descriptor.source,
        lastSavedEol: preferences.defaultLineEnding,
        lastSavedEncoding: encoding ?? preferences.defaultEncoding,
      };
      await this.switchDocument(text, record, language, language, {
        taken: this.#takenOf(left),
        activate: () =>
          invokeCommand<{ eol: LineEnding; encoding: Encoding }>('autosave_activate_document', {
            documentId: descriptor.documentId,
            documentGeneration: descriptor.generation,
            languageHint: language,
          }),
      });
      notifyLibraryMutation({ kind: 'opened', path: descriptor.displayPath, source: descriptor.source, origin });
      this.storeLastActive(descriptor);
      await this.viewReady();
      if (lineNumber && this.handle.view) this.goToLine(lineNumber);
      else if (focusWhenOpen) this.focusEditor();
      disposeEditorHandle(oldHandle);
      memoryPressureNudge(oldLength, text.length);
      clearPendingOpenFile(requestId);
    } catch (failure) {
      if (!current()) return;
      if (options.silent) {
        console.warn(`[Startup] Could not reopen last file "${descriptor.displayPath}":`, failure);
      } else {
        toast.error(errorMessageOf(failure, 'Failed to open file.'));
      }
    } finally {
      if (current()) {
        clearPendingOpenFile(requestId);
        stopLoaderProgress();
        hideLoader();
      }
    }
  }

  goToLine(lineNumber: number): void {
    const view = this.handle.view;
    if (!view) return;
    const line = view.state.doc.line(Math.min(Math.max(1, lineNumber), view.state.doc.lines));
    view.dispatch({ selection: { anchor: line.from }, scrollIntoView: true });
    view.focus();
  }

  async openWithPicker(): Promise<void> {
    if (!(await unsavedChangesGuard())) return;
    let picked: DocumentDescriptor | null;
    try {
      picked = await invokeCommand<DocumentDescriptor | null>('pick_document');
    } catch (failure) {
      toast.error(errorMessageOf(failure, 'Failed to open file.'));
      return;
    }
    if (picked) await this.openDocumentFromDescriptor(picked);
    else this.#leftAt = undefined;
  }

  /** Reads the open document again in another encoding; answers whether it now has that encoding. */
  async reopenWithEncoding(encoding: Encoding, save: () => Promise<boolean>, saveInProgress: () => boolean): Promise<boolean> {
    const doc = this.doc;
    if (doc.kind !== 'saved') return false;
    const unsaved = !this.holds(doc.lastSaved) || this.eol !== doc.lastSavedEol;
    if (doc.source === 'local') {
      if (unsaved) closePopup('encoding-picker');
      if (!(await unsavedChangesGuard({ hasUnsavedLocalChanges: () => unsaved }))) return false;
    } else if ((unsaved || saveInProgress()) && !(await save())) {
      return false;
    }
    const reopened = this.doc.kind === 'saved' ? descriptorOf(this.doc) : descriptorOf(doc);
    await this.openDocumentFromDescriptor(reopened, null, { forceReload: true, encoding });
    return this.encoding === encoding;
  }

  // ---- start-up -------------------------------------------------------------------------------------

  async startup(mounted: () => boolean, loadSettings: () => Promise<{ defaultLineEnding: LineEnding; defaultEncoding: Encoding; startupBehavior: string }>): Promise<void> {
    try {
      const settings = await loadSettings();
      if (this.doc.kind === 'untitled' && (this.handle.state?.doc.length ?? 0) === 0) {
        this.eol = settings.defaultLineEnding;
        this.encoding = settings.defaultEncoding;
        this.doc = { ...this.doc, lastSavedEol: settings.defaultLineEnding, lastSavedEncoding: settings.defaultEncoding };
        void this.activateUntitled();
      }
      this.external.ready = true;
      await this.external.drain('Could not process the files opened by the system.');
      if (!mounted() || this.external.seen || settings.startupBehavior !== 'last') return;
      const last = await invokeCommand<DocumentDescriptor | null>('get_last_active_document');
      if (last && mounted() && !this.external.seen) await this.openDocumentFromDescriptor(last, null, { silent: true });
    } catch (failure) {
      console.error('[Startup] Failed to evaluate startup-file behavior:', failure);
      this.external.ready = true;
      await this.external.drain('Could not process the files opened by the system.');
    }
  }}
