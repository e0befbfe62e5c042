// The page's half of autosave: the core decides when to save and asks for the text; the page reports edits
// as generation numbers and answers each request with the text and generation of that moment.
import { invokeCommand } from '$lib/platform/bridge';
import { listen, type UnlistenFn } from '$lib/platform/events';
import { notifyLibraryMutation } from '$lib/stores/sidebar-bridge.svelte';
import type { LineEnding } from '$lib/stores/settings.svelte';
import { toast } from '$lib/toast';
import { errorMessageOf } from './model';
import type { DocumentSession } from './session.svelte';

export const AUTOSAVE_TOAST_ID = 'autosave-write-error';

export const AUTOSAVE_EVENTS = {
  requestContent: 'autosave://request-content',
  flushBeforeClose: 'autosave://flush-before-close',
  documentCreated: 'autosave://document-created',
  saveFailed: 'autosave://save-failed',
} as const;

export interface DocumentCreated {
  path: string;
  documentId: string;
  documentGeneration: number;
  detectedLanguage: string | null;
}

/** The editor's document changed: for a vellum that is one more edit generation. The text itself stays in
 *  the editor until the core asks for it. */
export function noteEdit(session: DocumentSession): void {
  session.textVersion += 1;
  if (session.doc.source !== 'vellums' || session.switching) return;
  session.editGeneration += 1;
  invokeCommand('autosave_notify_changed', { generation: session.editGeneration }).catch(() => {});
}

/** The user picked a line ending; for a vellum that counts as an edit. */
export function changeLineEnding(session: DocumentSession, eol: LineEnding): void {
  if (eol === session.eol) return;
  session.eol = eol;
  if (session.doc.source === 'vellums') session.editGeneration += 1;
  invokeCommand('autosave_set_eol', { eol, generation: session.editGeneration }).catch((failure) =>
    console.error('Failed to persist line ending:', failure),
  );
}

export async function answerContentRequest(session: DocumentSession, requestId: number): Promise<void> {
  // The document is immutable: kept, it is the submitted text without a second copy of it.
  const submitted = session.editorDocument();
  const content = submitted.toString();
  const generation = session.editGeneration;
  const key = session.key;
  const { eol, encoding } = session;
  if (session.doc.kind === 'untitled') session.pendingUntitledSnapshot = { documentKey: key, submitted, eol, encoding };
  try {
    await invokeCommand('autosave_submit_content', { requestId, generation, content });
  } catch (failure) {
    console.error('Autosave submit failed:', failure);
    // The core retries a failed save while the text stays unsaved: each retry that fails the same way is
    // no news, until a save succeeds.
    const message = errorMessageOf(failure, 'Autosave failed. Your text is still open.');
    if (session.shownAutosaveFailure !== message) toast.error(message, { id: AUTOSAVE_TOAST_ID });
    session.shownAutosaveFailure = message;
    return;
  }
  session.shownAutosaveFailure = undefined;
  const doc = session.doc;
  if (
    doc.kind === 'saved' &&
    doc.source === 'vellums' &&
    session.key === key &&
    session.editGeneration === generation &&
    session.holds(submitted)
  ) {
    session.doc = { ...doc, lastSaved: submitted, lastSavedEol: eol, lastSavedEncoding: encoding };
  }
}

/**
 * The core turned untitled text into a vellum. The event does not say whose text it was: only the untitled
 * document whose content the page itself submitted (its snapshot, cleared at every switch) is bound, so a
 * vellum created by the flush of a document already left behind never takes over the next one.
 */
export async function adoptCreatedVellum(session: DocumentSession, created: DocumentCreated): Promise<void> {
  const doc = session.doc;
  if (doc.kind !== 'untitled') return;
  const snapshot = session.pendingUntitledSnapshot;
  session.pendingUntitledSnapshot = undefined;
  if (!snapshot || snapshot.documentKey !== doc.key) return;
  const adopted = session.adopt({
    kind: 'saved',
    documentId: created.documentId,
    documentGeneration: created.documentGeneration,
    path: created.path,
    source: 'vellums',
    lastSaved: snapshot.submitted,
    lastSavedEol: snapshot.eol,
    lastSavedEncoding: snapshot.encoding,
  });
  notifyLibraryMutation({ kind: 'created', path: created.path, source: 'vellums' });
  const stillCurrent = () =>
    session.doc.kind === 'saved' &&
    session.doc.documentId === created.documentId &&
    session.doc.documentGeneration === created.documentGeneration &&
    session.doc.path === created.path;
  await adopted;
  await session.languageFromFileName(created.path, stillCurrent).catch(() => {});
  if (!stillCurrent()) return;
  if (session.languageChoice === 'auto' && created.detectedLanguage) session.detectedLanguage = created.detectedLanguage;
  await session.viewReady();
  // A second rebuild for the file's language keeps the focus where it was; it never takes it from the find panel.
  const focused = document.activeElement;
  if (!focused || focused === document.body) session.focusEditor();
}

export function answerCloseFlush(session: DocumentSession, requestId: number): void {
  // A failure here is the core's to report: prepare_close keeps the window open with its message.
  invokeCommand('autosave_submit_content', {
    requestId,
    generation: session.editGeneration,
    content: session.currentText(),
  }).catch(() => {});
}

export async function listenToAutosave(session: DocumentSession): Promise<UnlistenFn> {
  const stops = await Promise.all([
    listen<{ requestId: number }>(AUTOSAVE_EVENTS.requestContent, (e) => void answerContentRequest(session, e.payload.requestId)),
    listen<{ requestId: number }>(AUTOSAVE_EVENTS.flushBeforeClose, (e) => answerCloseFlush(session, e.payload.requestId)),
    listen<DocumentCreated>(AUTOSAVE_EVENTS.documentCreated, (e) => void adoptCreatedVellum(session, e.payload)),
    listen<{ message: string }>(AUTOSAVE_EVENTS.saveFailed, (e) =>
      toast.error(e.payload.message, { id: AUTOSAVE_TOAST_ID }),
    ),
  ]);
  return () => stops.forEach((stop) => stop());
}
