// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore } from '$lib/testing/fake-core';
import { toast } from '$lib/toast';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import { DocumentSession } from './session.svelte';
import { createSaving } from './saving';
import type { SavedDocument } from './model';
import { replaceEditorText } from '$lib/editor/handle';
import { tableHoldsEdits, uiState } from '$lib/stores/ui-state.svelte';

const local = (path = '/files/a.txt'): SavedDocument => ({
  kind: 'saved',
  documentId: 'a',
  documentGeneration: 1,
  path,
  source: 'local',
  lastSavedValue: 'text',
  lastSavedEol: 'lf',
  lastSavedEncoding: 'utf-8',
});

const written = (path: string, generation = 2) => ({
  documentId: 'a',
  generation,
  displayPath: path,
  fileName: path.split('/').pop(),
  source: 'local',
  writable: true,
});

let mutations: unknown[];
beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toast.dismiss();
  mutations = [];
  sidebarBridge.handleLibraryMutation = (m) => mutations.push(m);
});
afterEach(() => {
  sidebarBridge.handleLibraryMutation = undefined;
  vi.unstubAllGlobals();
});

const lastToast = () => toast.getActiveToasts().at(-1)?.componentProps?.message;

async function sessionWith(doc: SavedDocument, text = doc.lastSavedValue) {
  const session = new DocumentSession();
  await session.switchDocument(text, doc);
  return session;
}

describe('Save', () => {
  it('writes nothing when text, line ending and encoding equal the saved ones', async () => {
    const core = fakeCore();
    const session = await sessionWith(local());
    expect(await createSaving(session).requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('write_file_content')).toEqual([]);
  });

  it('a changed line ending alone is written, and the file is clean afterwards', async () => {
    const core = fakeCore({ write_file_content: () => written('/files/a.txt'), detect_by_filename: () => null });
    const session = await sessionWith(local());
    session.eol = 'crlf';
    expect(session.dirty).toBe(true);
    expect(await createSaving(session).requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('write_file_content')).toEqual([
      { documentId: 'a', documentGeneration: 1, content: 'text', eol: 'crlf', encoding: 'utf-8' },
    ]);
    expect(session.dirty).toBe(false);
    expect(session.doc).toMatchObject({ documentGeneration: 2, lastSavedEol: 'crlf' });
    expect(mutations).toEqual([]);
  });

  it('a file shown as a table has unsaved changes only once an edit was made in the table', async () => {
    fakeCore();
    const session = await sessionWith({ ...local('/files/a.csv'), lastSavedValue: 'a,b\n1,2\n' });
    session.languageChoice = 'csv';
    const saving = createSaving(session);
    try {
      uiState.csv.showTable = true;
      expect(saving.hasUnsavedChanges()).toBe(false);
      expect(tableHoldsEdits(session.activeLanguage)).toBe(false);
      uiState.csv.edited = true;
      expect(saving.hasUnsavedChanges()).toBe(true);
      expect(tableHoldsEdits(session.activeLanguage)).toBe(true);
    } finally {
      uiState.csv.showTable = false;
      uiState.csv.edited = false;
    }
  });

  it('a refused encoding shows the core message and keeps the old encoding', async () => {
    fakeCore({
      write_file_content: () => {
        throw 'Character U+0142 cannot be encoded as windows-1252.';
      },
    });
    const session = await sessionWith(local(), 'ł');
    expect(await createSaving(session).saveWithEncoding('windows-1252')).toBe(false);
    expect(lastToast()).toBe('Character U+0142 cannot be encoded as windows-1252.');
    expect(session.encoding).toBe('utf-8');
    expect(session.doc.lastSavedEncoding).toBe('utf-8');
  });

  it('a file name that names a language wins over the chosen one', async () => {
    fakeCore({ write_file_content: () => written('/files/app.js'), detect_by_filename: () => 'javascript' });
    const session = await sessionWith(local('/files/app.js'), 'let a;');
    session.languageChoice = 'typescript';
    await createSaving(session).requestSave({ kind: 'save' });
    expect(session.languageChoice).toBe('javascript');
  });
});

describe('untitled', () => {
  const answer = { path: '/notes/query.sql', documentId: 'n', documentGeneration: 1, source: 'vellums', detectedLanguage: 'sql' };

  it('becomes the saved vellum and tells the sidebar once', async () => {
    const core = fakeCore({ save_untitled_vellum: () => answer, detect_by_filename: () => null });
    const session = new DocumentSession();
    replaceEditorText(session.handle, 'select 1', { focus: false });
    expect(await createSaving(session).requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('save_untitled_vellum')).toEqual([{ content: 'select 1', languageHint: 'auto', eol: 'lf', encoding: 'utf-8' }]);
    expect(session.doc).toMatchObject({ kind: 'saved', documentId: 'n', path: '/notes/query.sql', lastSavedValue: 'select 1' });
    expect(session.detectedLanguage).toBe('sql');
    expect(mutations).toEqual([{ kind: 'created', path: '/notes/query.sql', source: 'vellums' }]);
  });

  it('changes nothing more when autosave bound the same vellum meanwhile', async () => {
    const session = new DocumentSession();
    fakeCore({
      save_untitled_vellum: () => {
        session.doc = { ...local('/notes/query.sql'), documentId: 'n', source: 'vellums', lastSavedValue: 'autosaved' };
        return answer;
      },
    });
    replaceEditorText(session.handle, 'select 1', { focus: false });
    await createSaving(session).requestSave({ kind: 'save' });
    expect(session.doc.lastSavedValue).toBe('autosaved');
    expect(mutations).toEqual([]);
  });

  it('Save As proposes the suggested name; a cancelled dialog writes nothing and reports nothing', async () => {
    const core = fakeCore({ suggest_vellum_name: () => ({ filename: 'query.sql', detectedLanguage: 'sql' }), pick_save_document: () => null });
    const session = new DocumentSession();
    replaceEditorText(session.handle, 'select 1', { focus: false });
    expect(await createSaving(session).requestSave({ kind: 'save-as' })).toBe(true);
    expect(core.named('pick_save_document')).toEqual([
      { currentDocumentId: null, currentDocumentGeneration: null, suggestedName: 'query.sql' },
    ]);
    expect(core.named('write_file_content')).toEqual([]);
    expect(lastToast()).toBeUndefined();
    expect(session.doc.kind).toBe('untitled');
  });
});
