// The user's explicit saves: Save, Save As and Save with another encoding, one at a time.
import type { Text } from '@codemirror/state';
import { commandMessage, invokeCommand } from '$lib/platform/bridge';
import type { DocumentDescriptor } from '$lib/files/files-service';
import type { Encoding } from '$lib/stores/settings.svelte';
import { notifyLibraryMutation } from '$lib/stores/sidebar-bridge.svelte';
import { tableHoldsEdits, uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { descriptorOf, documentOf, errorMessageOf } from './model';
import { createSaveQueue, type SaveRequest } from './save-queue';
import type { DocumentSession } from './session.svelte';

interface UntitledSaved {
  path: string;
  documentId: string;
  documentGeneration: number;
  source: 'vellums' | 'local';
  detectedLanguage: string | null;
}

export interface Saving {
  requestSave(request: SaveRequest): Promise<boolean>;
  saveWithEncoding(encoding: Encoding): Promise<boolean>;
  hasUnsavedChanges(): boolean;
}

/** `collectTableText` answers the shown table's text, or undefined when the editor's text is the one to save. */
export function createSaving(
  session: DocumentSession,
  collectTableText: () => Promise<string | undefined> = async () => undefined,
): Saving {
  function hasUnsavedChanges(): boolean {
    if (tableHoldsEdits(session.activeLanguage)) return true;
    const doc = session.doc;
    if (doc.kind === 'untitled') return true;
    return !session.holds(doc.lastSaved) || session.eol !== doc.lastSavedEol;
  }

  /** The document to save: the editor's own one, also when the table's text is what the editor holds. */
  async function collectDocument(): Promise<Text> {
    const table = await collectTableText();
    const editor = session.editorDocument();
    if (table === undefined) return editor;
    return editor.length === table.length && editor.toString() === table ? editor : documentOf(table);
  }

  async function writeDocumentContent(target: DocumentDescriptor, saved: Text, key: string, encoding: Encoding): Promise<void> {
    const previousPath = session.doc.kind === 'saved' ? session.doc.path : undefined;
    const eol = session.eol;
    const written = await invokeCommand<DocumentDescriptor>('write_file_content', {
      documentId: target.documentId,
      documentGeneration: target.generation,
      content: saved.toString(),
      eol,
      encoding,
    });
    if (session.key !== key) return;
    const stillCurrent = () => session.doc.kind === 'saved' && session.doc.documentId === written.documentId;
    const adopted = session.adopt({
      kind: 'saved',
      documentId: written.documentId,
      documentGeneration: written.generation,
      path: written.displayPath,
      source: written.source,
      lastSaved: saved,
      lastSavedEol: eol,
      lastSavedEncoding: encoding,
    });
    session.encoding = encoding;
    await adopted;
    if (previousPath !== written.displayPath) {
      notifyLibraryMutation({ kind: 'created', path: written.displayPath, source: written.source });
    }
    session.storeLastActive(written);
    await session.languageFromFileName(written.displayPath, stillCurrent).catch(() => {});
  }

  async function saveUntitled(text: Text, key: string, encoding: Encoding): Promise<void> {
    const eol = session.eol;
    const saved = await invokeCommand<UntitledSaved>('save_untitled_vellum', {
      content: text.toString(),
      languageHint: session.languageChoice,
      eol,
      encoding,
    });
    const now = session.doc;
    // Autosave may have bound the document to this very vellum while the save was in flight.
    if (now.kind === 'saved' && now.documentId === saved.documentId && now.path === saved.path) return;
    notifyLibraryMutation({ kind: 'created', path: saved.path, source: 'vellums' });
    if (session.key !== key) return;
    if (session.languageChoice === 'auto' && saved.detectedLanguage) session.detectedLanguage = saved.detectedLanguage;
    const adopted = session.adopt({
      kind: 'saved',
      documentId: saved.documentId,
      documentGeneration: saved.documentGeneration,
      path: saved.path,
      source: 'vellums',
      lastSaved: text,
      lastSavedEol: eol,
      lastSavedEncoding: encoding,
    });
    session.encoding = encoding;
    await adopted;
    session.storeLastActive({ documentId: saved.documentId, generation: saved.documentGeneration });
    const stillCurrent = () => session.doc.kind === 'saved' && session.doc.documentId === saved.documentId;
    await session.languageFromFileName(saved.path, stillCurrent).catch(() => {});
    await session.viewReady();
    session.focusEditor();
  }

  async function saveCurrentDocument(encoding: Encoding, fallback: string): Promise<boolean> {
    try {
      const key = session.key;
      const text = await collectDocument();
      const doc = session.doc;
      if (doc.kind === 'untitled') {
        await saveUntitled(text, key, encoding);
        return true;
      }
      if (text.eq(doc.lastSaved) && session.eol === doc.lastSavedEol && encoding === doc.lastSavedEncoding) return true;
      await writeDocumentContent(descriptorOf(doc), text, key, encoding);
      session.focusEditor();
      return true;
    } catch (failure) {
      toast.error(errorMessageOf(failure, fallback));
      return false;
    }
  }

  async function saveAsDocument(): Promise<boolean> {
    try {
      const key = session.key;
      const text = await collectDocument();
      const doc = session.doc;
      let suggestedName: string | null = null;
      if (doc.kind === 'untitled') {
        const named = await invokeCommand<{ filename: string }>('suggest_vellum_name', {
          content: text.toString(),
          languageHint: session.languageChoice,
        });
        suggestedName = named.filename;
      }
      const picked = await invokeCommand<DocumentDescriptor | null>('pick_save_document', {
        currentDocumentId: doc.kind === 'saved' ? doc.documentId : null,
        currentDocumentGeneration: doc.kind === 'saved' ? doc.documentGeneration : null,
        suggestedName,
      });
      if (!picked) return true;
      await writeDocumentContent(picked, text, key, session.encoding);
      return true;
    } catch (failure) {
      toast.error(commandMessage(failure) ?? 'Failed to save file.');
      return false;
    }
  }

  const queue = createSaveQueue({
    perform(request) {
      if (request.kind === 'save-as') return saveAsDocument();
      if (request.kind === 'save-with-encoding') return saveCurrentDocument(request.targetEncoding, 'Failed to save with that encoding.');
      return saveCurrentDocument(session.encoding, 'Failed to save file.');
    },
    hasUnsavedChanges,
    setInProgress(running) {
      uiState.saveInProgress = running;
    },
  });

  return {
    requestSave: (request) => queue.request(request),
    saveWithEncoding: (encoding) => queue.request({ kind: 'save-with-encoding', targetEncoding: encoding }),
    hasUnsavedChanges,
  };
}
