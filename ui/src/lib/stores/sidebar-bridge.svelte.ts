// The link between the main page and the sidebar.
import type { RecentFile } from '$lib/files/files-service';

export type LibraryMutation =
  | { kind: 'removed'; path: string }
  | { kind: 'renamed'; from: string; to: string }
  | { kind: 'duplicated'; path: string; source: RecentFile['source'] }
  | { kind: 'created'; path: string; source: RecentFile['source'] }
  | { kind: 'opened'; path: string; source: RecentFile['source']; origin: string }
  | { kind: 'saved' }
  | { kind: 'sync' };

export interface PendingOpenFile {
  path: string;
  source: RecentFile['source'];
  requestId: number;
  revealInRecentList: boolean;
  lineNumber?: number | null;
  /** Once open, the editor takes the focus (a click or Enter on a sidebar card). */
  focusEditor?: boolean;
}

export const sidebarBridge = $state<{
  pendingOpenFile: PendingOpenFile | undefined;
  requestActivateSearch?: () => void;
  handleLibraryMutation?: (mutation: LibraryMutation) => void;
}>({ pendingOpenFile: undefined });

export function notifyLibraryMutation(mutation: LibraryMutation): void {
  sidebarBridge.handleLibraryMutation?.(mutation);
}

export function setPendingOpenFile(record: PendingOpenFile): void {
  sidebarBridge.pendingOpenFile = record;
}

/** With a request id, clears only that request's record: an older open finishing late leaves a newer one. */
export function clearPendingOpenFile(requestId?: number): void {
  if (requestId === undefined || sidebarBridge.pendingOpenFile?.requestId === requestId) {
    sidebarBridge.pendingOpenFile = undefined;
  }
}
