// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore } from '$lib/testing/fake-core';
import { toast } from '$lib/toast';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import { DocumentSession } from './session.svelte';
import { createSaving } from './saving';
import { documentOf, type OpeningDocument, type SavedDocument } from './model';
import { applyEditorChange, replaceEditorText } from '$lib/editor/handle';
import { Text, type StateCommand } from '@codemirror/state';
import { redo, undo } from '@codemirror/commands';
import { tableHoldsEdits, uiState } from '$lib/stores/ui-state.svelte';

const local = (path = '/files/a.txt'): Omit<SavedDocument, 'lastSaved'> => ({
  kind: 'saved',
  documentId: 'a',
  documentGeneration: 1,
  path,
  source: 'local',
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
  vi.restoreAllMocks();
});

const lastToast = () => toast.getActiveToasts().at(-1)?.componentProps?.message;

async function sessionWith(doc: OpeningDocument, text = 'text') {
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
    const session = await sessionWith(local('/files/a.csv'), 'a,b\n1,2\n');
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

  it.each([
    { held: 'the text the editor holds', table: 'a,b\n1,2\n', editorDocument: true },
    { held: 'a text the editor does not hold yet', table: 'a,b\n3,4\n', editorDocument: false },
  ])('the table text is what is written; $held is the saved state', async ({ table, editorDocument }) => {
    const core = fakeCore({ write_file_content: () => written('/files/a.csv'), detect_by_filename: () => null });
    const session = await sessionWith(local('/files/a.csv'), 'a,b\n');
    replaceEditorText(session.handle, 'a,b\n1,2\n', { focus: false });
    expect(await createSaving(session, async () => table).requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('write_file_content').map((a) => a.content)).toEqual([table]);
    expect(session.doc.lastSaved.toString()).toBe(table);
    expect(session.doc.lastSaved === session.editorDocument()).toBe(editorDocument);
    expect(session.dirty).toBe(!editorDocument);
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
    replaceEditorText(session.handle, 'let a = 1;', { focus: false });
    session.languageChoice = 'typescript';
    await createSaving(session).requestSave({ kind: 'save' });
    expect(session.languageChoice).toBe('javascript');
  });
});

describe('the saved state of a large file', () => {
  // A command as the editor runs it, here on a state that no view shows.
  const run = (session: DocumentSession, command: StateCommand) =>
    command({
      state: session.handle.state!,
      dispatch: (transaction) => {
        session.handle.state = transaction.state;
        if (transaction.docChanged) session.handle.onEdit?.();
      },
    });

  it('an edit is unsaved and its undo clean again, decided without building the text; a Save keeps the editor document', async () => {
    const core = fakeCore({ write_file_content: () => written('/files/a.txt'), detect_by_filename: () => null });
    const text = Array.from({ length: 200_000 }, (_, i) => `line ${i}`).join('\n');
    const session = await sessionWith(local(), text);
    const saving = createSaving(session);
    const unsaved = () => [session.dirty, saving.hasUnsavedChanges()];
    expect(session.doc.lastSaved).toBe(session.editorDocument());
    const built = vi.spyOn(Text.prototype, 'toString');
    // Same length and line count: only the text itself tells the edit apart.
    const at = text.indexOf('line 100000');
    applyEditorChange(session.handle, { from: at, to: at + 1, insert: 'L' }, { focus: false });
    expect(unsaved()).toEqual([true, true]);
    run(session, undo);
    expect(unsaved()).toEqual([false, false]);
    expect(await saving.requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('write_file_content')).toEqual([]);
    expect(built).not.toHaveBeenCalled();

    run(session, redo);
    expect(await saving.requestSave({ kind: 'save' })).toBe(true);
    expect(core.named('write_file_content')).toHaveLength(1);
    expect(session.doc.lastSaved).toBe(session.editorDocument());
    expect(unsaved()).toEqual([false, false]);
    run(session, undo);
    expect(unsaved()).toEqual([true, true]);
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
    expect(session.doc).toMatchObject({ kind: 'saved', documentId: 'n', path: '/notes/query.sql' });
    expect(session.doc.lastSaved).toBe(session.editorDocument());
    expect(session.detectedLanguage).toBe('sql');
    expect(mutations).toEqual([{ kind: 'created', path: '/notes/query.sql', source: 'vellums' }]);
  });

  it('changes nothing more when autosave bound the same vellum meanwhile', async () => {
    const session = new DocumentSession();
    fakeCore({
      save_untitled_vellum: () => {
        session.doc = { ...local('/notes/query.sql'), documentId: 'n', source: 'vellums', lastSaved: documentOf('autosaved') };
        return answer;
      },
    });
    replaceEditorText(session.handle, 'select 1', { focus: false });
    await createSaving(session).requestSave({ kind: 'save' });
    expect(session.doc.lastSaved.toString()).toBe('autosaved');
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
