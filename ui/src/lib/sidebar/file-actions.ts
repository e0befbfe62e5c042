// The items of a card's file menu, as one dispatch shared by its options menu and its context menu.
import { copyText } from '$lib/clipboard/large-copy';
import { requestDeleteFile, type FileRecord, type FileSource } from '$lib/files/files-service';
import { invokeCommand } from '$lib/platform/bridge';
import { openRenameDialog } from '$lib/stores/dialogs.svelte';
import { toast } from '$lib/toast';
import type { FileAction } from './library';

/** What the sidebar does for a card; the card does the rest itself. */
export interface CardCallbacks {
  onOpen(path: string, source: FileSource, lineNumber?: number): void;
  onDuplicate(record: FileRecord): void;
  onDuplicateAsVellum(record: FileRecord): void;
  onUnlink(record: FileRecord): void;
}

async function attempt(run: () => Promise<unknown>, failure: string): Promise<void> {
  try {
    await run();
  } catch {
    toast.error(failure);
  }
}

export async function runFileAction(action: FileAction, record: FileRecord, callbacks: CardCallbacks): Promise<void> {
  switch (action) {
    case 'open':
      return callbacks.onOpen(record.path, record.source);
    case 'reveal':
      return attempt(
        () => invokeCommand('reveal_document', { documentId: record.document_id, documentGeneration: record.document_generation }),
        'Failed to open containing folder',
      );
    case 'copy-path':
      return attempt(() => copyText(record.path), 'Failed to copy path');
    case 'duplicate':
      return callbacks.onDuplicate(record);
    case 'duplicate-as-vellum':
      return callbacks.onDuplicateAsVellum(record);
    case 'unlink':
      return callbacks.onUnlink(record);
    case 'rename':
      return openRenameDialog(record);
    case 'delete':
      return requestDeleteFile(record);
  }
}
