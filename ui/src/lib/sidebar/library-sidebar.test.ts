// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { receive } from '$lib/platform/bridge';
import type { RecentFile } from '$lib/files/files-service';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import { uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { LibrarySidebarState } from './library-sidebar.svelte';

function file(name: string, source: 'vellums' | 'local' = 'vellums', time = 0): RecentFile {
  return {
    path: `/${source}/${name}`,
    file_name: name,
    extension: 'md',
    language: 'markdown',
    source,
    size_bytes: 10,
    file_modified_app_at: time,
    file_modified_disk_at: null,
    updated_at: 0,
    document_id: `doc-${name}`,
    document_generation: 3,
  };
}

const paths = (sidebar: LibrarySidebarState) => sidebar.shown.map((r) => r.path);
const lastToast = () => toast.getActiveToasts().at(-1)?.componentProps?.message;

let recent: RecentFile[];
let sidebar: LibrarySidebarState;
let unmount: () => void;

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  recent = [file('a', 'vellums', 3), file('b', 'local', 2), file('c', 'vellums', 1)];
  uiState.currentFilePath = undefined;
  uiState.currentDocumentId = undefined;
  sidebarBridge.pendingOpenFile = undefined;
  toast.dismiss();
});

afterEach(() => {
  unmount?.();
  vi.unstubAllGlobals();
});

async function mounted(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const core = fakeCore({ get_recent_files: () => recent, ...handlers });
  sidebar = new LibrarySidebarState();
  unmount = sidebar.mount();
  await settle();
  return core;
}

describe('loading', () => {
  it('asks for 120 recent files on mount and reloads on the core\'s event', async () => {
    const core = await mounted();
    expect(core.named('get_recent_files')).toEqual([{ limit: 120 }]);
    expect(paths(sidebar)).toEqual(['/vellums/a', '/local/b', '/vellums/c']);
    recent = [file('d', 'vellums', 9), ...recent];
    receive('event', 'files://recent-updated', JSON.stringify('saved'));
    await settle();
    expect(paths(sidebar)[0]).toBe('/vellums/d');
  });

  it('reloads once more, not once per save, after autosaves that arrive during a load', async () => {
    let release: () => void = () => {};
    let held = false;
    const core = await mounted({
      get_recent_files: () => (held ? new Promise((resolve) => (release = () => resolve(recent))) : recent),
    });
    held = true;
    receive('event', 'files://recent-updated', JSON.stringify('saved'));
    await settle();
    expect(core.named('get_recent_files')).toHaveLength(2); // the mount's load, then the one now held
    held = false;
    for (let i = 0; i < 10; i++) {
      receive('event', 'files://recent-updated', JSON.stringify('saved'));
      await settle();
    }
    expect(core.named('get_recent_files')).toHaveLength(2);
    release();
    await settle();
    await settle();
    expect(core.named('get_recent_files')).toHaveLength(3);
  });

  it('walks the cards in the order shown: a file without a time sorts first yet sits in "Older"', async () => {
    recent = [{ ...file('untimed'), file_modified_app_at: null }, file('today', 'vellums', Date.now())];
    await mounted();
    expect(sidebar.displayed.map((r) => r.file_name)).toEqual(['today', 'untimed']);
    expect(sidebar.navigator.highlightedPath).toBe('/vellums/today');
  });

  it('shows the error text of a failed load, or its fallback', async () => {
    await mounted({
      get_recent_files: () => {
        throw new Error('');
      },
    });
    expect(sidebar.loadError).toBe('Failed to load recent files.');
    expect(sidebar.loading).toBe(false);
  });
});

describe('library mutations', () => {
  it('"removed" drops the card at once and forgets it', async () => {
    await mounted();
    recent = recent.filter((r) => r.path !== '/local/b');
    sidebar.handleLibraryMutation({ kind: 'removed', path: '/local/b' });
    expect(paths(sidebar)).toEqual(['/vellums/a', '/vellums/c']);
  });

  it('a file opened elsewhere under another filter switches to "All" and is highlighted', async () => {
    await mounted();
    sidebar.setFilterMode('local');
    await settle();
    expect(paths(sidebar)).toEqual(['/local/b']);
    sidebar.handleLibraryMutation({ kind: 'opened', path: '/vellums/c', source: 'vellums', origin: 'local' });
    await settle();
    expect(sidebar.filterMode).toBe('unified');
    expect(sidebar.navigator.highlightedPath).toBe('/vellums/c');
  });

  it('keeps the list still while files opened from it arrive, and reorders on the refresh button', async () => {
    const core = await mounted();
    await sidebar.openFile('/vellums/c', 'vellums');
    expect(sidebarBridge.pendingOpenFile).toMatchObject({ path: '/vellums/c', source: 'vellums', revealInRecentList: false });
    expect(core.named('plugin:event|emit')).toEqual([
      {
        event: 'files://open-path',
        payload: { documentId: 'doc-c', documentGeneration: 3, path: '/vellums/c', source: 'vellums', lineNumber: null },
      },
    ]);
    recent = [{ ...recent[2], file_modified_app_at: 9 }, recent[0], recent[1]];
    sidebar.handleLibraryMutation({ kind: 'opened', path: '/vellums/c', source: 'vellums', origin: 'sidebar' });
    receive('event', 'files://recent-updated', 'null');
    await settle();
    expect(core.named('get_recent_files')).toHaveLength(1);
    sidebar.refreshButton();
    await settle();
    expect(core.named('get_recent_files')).toHaveLength(2);
    expect(paths(sidebar)[0]).toBe('/vellums/c');
  });

  it('a file gone from the list is not opened', async () => {
    const core = await mounted();
    await sidebar.openFile('/vellums/gone', 'vellums');
    expect(lastToast()).toBe('This file authorization expired. Refresh the sidebar and try again.');
    expect(core.named('plugin:event|emit')).toEqual([]);
  });
});

describe('card actions', () => {
  it('a failed unlink puts the card back where it was and names the cause', async () => {
    await mounted({
      untrack_local_file: () => {
        throw new Error('The file is locked.');
      },
    });
    const unlinking = sidebar.unlink(recent[1]);
    expect(paths(sidebar)).toEqual(['/vellums/a', '/vellums/c']);
    await unlinking;
    expect(paths(sidebar)).toEqual(['/vellums/a', '/local/b', '/vellums/c']);
    expect(lastToast()).toBe('Failed to unlink: The file is locked.');
  });

  it('duplicating reveals the copy and names it', async () => {
    const copy = file('a copy.md', 'vellums', 10);
    await mounted({
      duplicate_file: () => ({ documentId: 'x', generation: 1, displayPath: copy.path, fileName: copy.file_name, source: 'vellums', writable: true }),
    });
    recent = [copy, ...recent];
    await sidebar.duplicate(recent[1], false);
    await settle();
    expect(lastToast()).toBe('Duplicated as "a copy.md"');
    expect(sidebar.navigator.highlightedPath).toBe(copy.path);
  });
});
