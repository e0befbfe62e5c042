// Operations on the tracked files the sidebar lists; after a change the sidebar hears what changed.
import { invokeCommand, errorMessage } from '$lib/platform/bridge';
import { emit } from '$lib/platform/events';
import { preferences } from '$lib/stores/settings.svelte';
import { uiState } from '$lib/stores/ui-state.svelte';
import { openDeleteDialog } from '$lib/stores/dialogs.svelte';
import { notifyLibraryMutation } from '$lib/stores/sidebar-bridge.svelte';
import { toast } from '$lib/toast';

export type FileSource = 'vellums' | 'local';

export interface RecentFile {
  path: string;
  file_name: string;
  extension: string | null;
  language: string | null;
  source: FileSource;
  size_bytes: number | null;
  file_modified_app_at: number | null;
  file_modified_disk_at: number | null;
  updated_at: number;
  document_id: string;
  document_generation: number;
}

export interface SearchFragment {
  text: string;
  is_match: boolean;
}

export interface SearchResult extends Omit<RecentFile, 'language' | 'updated_at'> {
  match_count: number;
  matched_lines: { line_number: number; fragments: SearchFragment[] }[];
  filename_fragments: SearchFragment[];
  final_score: number;
  [scorePart: string]: unknown;
}

/** Either kind of record: the operations use only the path, the name and the document handle. */
export type FileRecord = RecentFile | SearchResult;

export interface DocumentDescriptor {
  documentId: string;
  generation: number;
  displayPath: string;
  fileName: string;
  source: FileSource;
  writable: boolean;
}

export type FilterMode = 'unified' | 'vellums' | 'local';

export interface SearchOptions {
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
}

export const defaultSearchOptions: Readonly<SearchOptions> = { caseSensitive: false, wholeWord: false, useRegex: false };

export const FILE_EVENTS = {
  recentUpdated: 'files://recent-updated',
  externalOpenPending: 'files://external-open-pending',
  openPath: 'files://open-path',
  documentRenamed: 'files://document-renamed',
  resetToBlank: 'files://reset-to-blank',
  newFile: 'menu://new-file',
} as const;

const handle = (file: FileRecord) => ({ documentId: file.document_id, documentGeneration: file.document_generation });

export function getRecentFiles(limit = 50): Promise<RecentFile[]> {
  return invokeCommand('get_recent_files', { limit });
}

export function searchSidebarFiles(
  query: string,
  filterMode: FilterMode,
  requestId: number,
  options: SearchOptions = defaultSearchOptions,
  limit = 80,
): Promise<SearchResult[]> {
  return invokeCommand('search_sidebar_files', { query, filterMode, requestId, ...options, limit });
}

export async function cancelSidebarSearch(): Promise<void> {
  await invokeCommand('cancel_sidebar_search');
}

export async function deleteFile(file: FileRecord): Promise<void> {
  await invokeCommand('delete_file', handle(file));
}

export function renameFile(file: FileRecord, newName: string): Promise<DocumentDescriptor> {
  return invokeCommand('rename_file', { ...handle(file), newName });
}

export function duplicateFile(file: FileRecord): Promise<DocumentDescriptor> {
  return invokeCommand('duplicate_file', handle(file));
}

export function duplicateAsVellum(file: FileRecord): Promise<DocumentDescriptor> {
  return invokeCommand('duplicate_local_file_as_vellum', handle(file));
}

export async function untrackFile(file: FileRecord): Promise<void> {
  await invokeCommand('untrack_local_file', handle(file));
}

const isCurrent = (file: FileRecord) => file.document_id === uiState.currentDocumentId;

export async function deleteFileAndNotify(file: FileRecord): Promise<void> {
  const current = isCurrent(file);
  await deleteFile(file);
  notifyLibraryMutation({ kind: 'removed', path: file.path });
  // The deleted file cannot be flushed any more: the page resets without trying.
  if (current) await emit(FILE_EVENTS.resetToBlank, { deletedDocumentId: file.document_id });
  toast.success(`"${file.file_name}" was deleted.`);
}

export async function unlinkFromSidebar(file: FileRecord): Promise<void> {
  const current = isCurrent(file);
  await untrackFile(file);
  notifyLibraryMutation({ kind: 'removed', path: file.path });
  if (current) await emit(FILE_EVENTS.resetToBlank);
  toast.success(`"${file.file_name}" unlinked from sidebar.`);
}

export async function requestDeleteFile(file: FileRecord): Promise<void> {
  if (preferences.confirmBeforeDelete) {
    openDeleteDialog(file);
    return;
  }
  try {
    await deleteFileAndNotify(file);
  } catch (e) {
    toast.error(`Failed to delete: ${errorMessage(e)}`);
  }
}
