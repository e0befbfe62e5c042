// The one open dialog, and the guard that protects unsaved edits of a local file.
import type { FileRecord } from '$lib/files/files-service';
import { uiState } from './ui-state.svelte';

export type UnsavedChangesAnswer = 'save' | 'discard' | 'cancel';

export type ActiveDialog =
  | { type: 'none' }
  | { type: 'about' }
  | { type: 'settings' }
  | { type: 'keyboard-shortcuts' }
  | { type: 'delete'; file: FileRecord }
  | { type: 'rename'; file: FileRecord }
  | { type: 'unsaved-changes'; resolve: (answer: UnsavedChangesAnswer) => void };

export const dialogState = $state<{ active: ActiveDialog }>({ active: { type: 'none' } });

function open(dialog: ActiveDialog): void {
  dialogState.active = dialog;
}

export const openAboutDialog = () => open({ type: 'about' });
export const openSettingsDialog = () => open({ type: 'settings' });
export const openShortcutsDialog = () => open({ type: 'keyboard-shortcuts' });
export const openDeleteDialog = (file: FileRecord) => open({ type: 'delete', file });
export const openRenameDialog = (file: FileRecord) => open({ type: 'rename', file });
export const openUnsavedChangesDialog = (resolve: (answer: UnsavedChangesAnswer) => void) =>
  open({ type: 'unsaved-changes', resolve });
export const closeDialog = () => open({ type: 'none' });

export function askUnsavedChanges(): Promise<UnsavedChangesAnswer> {
  return new Promise((resolve) => {
    openUnsavedChangesDialog((answer) => {
      closeDialog();
      resolve(answer);
    });
  });
}

async function saveCurrentDocument(): Promise<boolean> {
  const save = uiState.requestSaveCurrentDocument;
  if (!save) return false;
  try {
    return await save();
  } catch {
    // the save reports its own failure
    return false;
  }
}

/** True when the caller may leave the current document. Only a local file with unsaved edits asks;
 *  vellums are saved automatically. */
export async function unsavedChangesGuard(options: { hasUnsavedLocalChanges?: () => boolean } = {}): Promise<boolean> {
  if (uiState.saveInProgress && !(await saveCurrentDocument())) return false;
  const unsaved = options.hasUnsavedLocalChanges ? options.hasUnsavedLocalChanges() : uiState.isDirty;
  if (!unsaved || uiState.currentFileSource !== 'local') return left(false);
  if (dialogState.active.type === 'unsaved-changes') return false;
  const answer = await askUnsavedChanges();
  if (answer === 'cancel') return false;
  if (answer === 'discard') return left(false);
  return (await saveCurrentDocument()) && left(true);
}

// Keys typed from here on, while the caller gets the next document, are no longer the user's edits of this one.
function left(saved: boolean): true {
  uiState.leavingCurrentDocument?.(saved);
  return true;
}
