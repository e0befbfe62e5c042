// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { uiState } from '$lib/stores/ui-state.svelte';
import { dialogState, closeDialog } from '$lib/stores/dialogs.svelte';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import { preferences } from '$lib/stores/settings.svelte';
import { toast } from '$lib/toast';
import * as files from './files-service';

const record = (id: string, name: string, source: 'vellums' | 'local' = 'vellums'): files.RecentFile => ({
  path: `/notes/${name}`,
  file_name: name,
  extension: 'md',
  language: null,
  source,
  size_bytes: 3,
  file_modified_app_at: null,
  file_modified_disk_at: 1,
  updated_at: 1,
  document_id: id,
  document_generation: 4,
});

let order: string[];

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  order = [];
  sidebarBridge.handleLibraryMutation = (m) => order.push(`mutation ${JSON.stringify(m)}`);
  uiState.currentDocumentId = 'open';
  toast.dismiss();
  closeDialog();
});

afterEach(() => {
  sidebarBridge.handleLibraryMutation = undefined;
  vi.unstubAllGlobals();
});

const lastToast = () => toast.getActiveToasts().at(-1)?.componentProps?.message;

describe('commands', () => {
  it('send the documented arguments and defaults', async () => {
    const core = fakeCore();
    const file = record('d1', 'a.md');
    await files.getRecentFiles();
    await files.searchSidebarFiles('needle', 'unified', 7);
    await files.renameFile(file, 'b.md');
    await files.duplicateAsVellum(file);
    await files.cancelSidebarSearch();
    expect(core.calls).toEqual([
      { command: 'get_recent_files', args: { limit: 50 } },
      {
        command: 'search_sidebar_files',
        args: { query: 'needle', filterMode: 'unified', requestId: 7, caseSensitive: false, wholeWord: false, useRegex: false, limit: 80 },
      },
      { command: 'rename_file', args: { documentId: 'd1', documentGeneration: 4, newName: 'b.md' } },
      { command: 'duplicate_local_file_as_vellum', args: { documentId: 'd1', documentGeneration: 4 } },
      { command: 'cancel_sidebar_search', args: {} },
    ]);
  });
});

describe('delete and unlink', () => {
  it('deleting the open document: sidebar first, then the awaited reset, then the toast', async () => {
    const core = fakeCore({
      'plugin:event|emit': async (args) => {
        order.push(`emit ${args.event}`);
      },
    });
    await files.deleteFileAndNotify(record('open', 'today.md'));
    order.push(`toast ${lastToast()}`);
    expect(core.named('delete_file')).toEqual([{ documentId: 'open', documentGeneration: 4 }]);
    expect(order).toEqual([
      'mutation {"kind":"removed","path":"/notes/today.md"}',
      'emit files://reset-to-blank',
      'toast "today.md" was deleted.',
    ]);
    expect(core.named('plugin:event|emit')[0].payload).toEqual({ deletedDocumentId: 'open' });
  });

  it('deleting another file leaves the editor alone', async () => {
    const core = fakeCore();
    await files.deleteFileAndNotify(record('other', 'old.md'));
    expect(core.named('plugin:event|emit')).toEqual([]);
    expect(lastToast()).toBe('"old.md" was deleted.');
  });

  it('unlinking the open local file resets the editor to a blank document', async () => {
    const core = fakeCore();
    await files.unlinkFromSidebar(record('open', 'notes.txt', 'local'));
    expect(core.named('untrack_local_file')).toEqual([{ documentId: 'open', documentGeneration: 4 }]);
    expect(core.named('plugin:event|emit')).toEqual([{ event: 'files://reset-to-blank', payload: null }]);
    expect(lastToast()).toBe('"notes.txt" unlinked from sidebar.');
  });

  it('a failed delete changes nothing on the page and rejects to the caller', async () => {
    const core = fakeCore({
      delete_file: () => {
        throw new Error('Delete is only available for managed vellum files.');
      },
    });
    await expect(files.deleteFileAndNotify(record('open', 'x.md'))).rejects.toMatchObject({
      message: 'Delete is only available for managed vellum files.',
    });
    expect(order).toEqual([]);
    expect(core.named('plugin:event|emit')).toEqual([]);
    expect(toast.getActiveToasts()).toEqual([]);
  });

  it('asks first when the preference says so, else deletes and turns a failure into a toast', async () => {
    fakeCore({
      delete_file: () => {
        throw new Error('gone');
      },
    });
    const file = record('d2', 'y.md');
    preferences.confirmBeforeDelete = true;
    await files.requestDeleteFile(file);
    expect(dialogState.active).toEqual({ type: 'delete', file });
    closeDialog();
    preferences.confirmBeforeDelete = false;
    await files.requestDeleteFile(file);
    await settle();
    expect(dialogState.active.type).toBe('none');
    expect(lastToast()).toBe('Failed to delete: gone');
    preferences.confirmBeforeDelete = true;
  });
});
