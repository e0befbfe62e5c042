// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { toast } from '$lib/toast';
import { DocumentSession } from './session.svelte';
import { replaceEditorText } from '$lib/editor/handle';
import { adoptCreatedVellum, answerContentRequest, changeLineEnding } from './autosave';
import type { SavedDocument } from './model';

const vellum = (id: string): Omit<SavedDocument, 'lastSaved'> => ({
  kind: 'saved',
  documentId: id,
  documentGeneration: 1,
  path: `/notes/${id}.txt`,
  source: 'vellums',
  lastSavedEol: 'lf',
  lastSavedEncoding: 'utf-8',
});

const created = (id: string) => ({ path: `/notes/${id}.md`, documentId: id, documentGeneration: 3, detectedLanguage: 'markdown' });

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toast.dismiss();
});
afterEach(() => vi.unstubAllGlobals());

// Typing: the change goes into the editor's state, which reports it.
function type(session: DocumentSession, text: string) {
  replaceEditorText(session.handle, text, { focus: false });
}

describe('edit generations', () => {
  it('a vellum reports every change with rising generations; switching restarts them and loading is no edit', async () => {
    const core = fakeCore();
    const session = new DocumentSession();
    await session.switchDocument('loaded', vellum('a'));
    type(session, 'loaded!');
    type(session, 'loaded!!');
    type(session, 'loaded!!');
    await session.switchDocument('other', vellum('b'));
    type(session, 'other.');
    await settle();
    expect(core.named('autosave_notify_changed')).toEqual([{ generation: 1 }, { generation: 2 }, { generation: 1 }]);
    expect(core.named('autosave_flush_before_switch')).toEqual([
      { content: '', generation: 0 },
      { content: 'loaded!!', generation: 2 },
    ]);
  });

  it('a local file never reports edits, but its line ending still reaches the core', async () => {
    const core = fakeCore();
    const session = new DocumentSession();
    await session.switchDocument('x', { ...vellum('l'), source: 'local' });
    expect(session.dirty).toBe(false);
    type(session, 'xy');
    expect(session.dirty).toBe(true);
    type(session, 'x');
    expect(session.dirty).toBe(false);
    changeLineEnding(session, 'crlf');
    await settle();
    expect(core.named('autosave_notify_changed')).toEqual([]);
    expect(core.named('autosave_set_eol')).toEqual([{ eol: 'crlf', generation: 0 }]);
    expect(session.dirty).toBe(true);
  });

  it('a vellum line ending change is the next generation', async () => {
    const core = fakeCore();
    const session = new DocumentSession();
    await session.switchDocument('', vellum('v'));
    type(session, 'a');
    type(session, 'ab');
    changeLineEnding(session, 'crlf');
    changeLineEnding(session, 'crlf');
    await settle();
    expect(core.named('autosave_set_eol')).toEqual([{ eol: 'crlf', generation: 3 }]);
  });
});

describe('content requests', () => {
  it('records the saved text only when nothing changed while the submit was in flight', async () => {
    let release!: () => void;
    const core = fakeCore({ autosave_submit_content: () => new Promise<void>((r) => (release = r)) });
    const session = new DocumentSession();
    await session.switchDocument('', vellum('v'));
    type(session, 'one');
    const first = answerContentRequest(session, 7);
    await settle();
    release();
    await first;
    expect(session.doc.lastSaved.toString()).toBe('one');

    const second = answerContentRequest(session, 8);
    await settle();
    type(session, 'one two');
    release();
    await second;
    expect(session.doc.lastSaved.toString()).toBe('one');
    expect(core.named('autosave_submit_content')).toEqual([
      { requestId: 7, generation: 1, content: 'one' },
      { requestId: 8, generation: 1, content: 'one' },
    ]);
  });

  it('failed submits share one toast and keep the text', async () => {
    fakeCore({
      autosave_submit_content: () => {
        throw 'Disk full';
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const session = new DocumentSession();
    await session.switchDocument('', vellum('v'));
    type(session, 'kept');
    await answerContentRequest(session, 1);
    await answerContentRequest(session, 2);
    const toasts = toast.getActiveToasts();
    expect(toasts.map((t) => t.id)).toEqual(['autosave-write-error']);
    expect(session.currentText()).toBe('kept');
  });

  it('a retry that fails the same way shows no toast again until a save succeeded', async () => {
    let failure: string | undefined = 'Disk full';
    fakeCore({
      autosave_submit_content: () => {
        if (failure) throw failure;
      },
    });
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const session = new DocumentSession();
    await session.switchDocument('', vellum('v'));
    type(session, 'kept');
    const shown = () => toast.getActiveToasts().map((t) => t.componentProps?.message);
    await answerContentRequest(session, 1);
    toast.dismiss();
    await answerContentRequest(session, 2);
    expect(shown()).toEqual([]);
    failure = 'Permission denied';
    await answerContentRequest(session, 3);
    expect(shown()).toEqual(['Permission denied']);
    toast.dismiss();
    failure = undefined;
    await answerContentRequest(session, 4);
    failure = 'Permission denied';
    await answerContentRequest(session, 5);
    expect(shown()).toEqual(['Permission denied']);
  });
});

describe('vellum created from untitled text', () => {
  it('binds the untitled document whose content was submitted, with that content as saved', async () => {
    fakeCore({ detect_by_filename: () => null });
    const session = new DocumentSession();
    type(session, '# Notes');
    await answerContentRequest(session, 1);
    type(session, '# Notes and more');
    await adoptCreatedVellum(session, created('n1'));
    expect(session.doc).toMatchObject({ kind: 'saved', documentId: 'n1', source: 'vellums' });
    expect(session.doc.lastSaved.toString()).toBe('# Notes');
    expect(session.detectedLanguage).toBe('markdown');
  });

  it('an event that arrives after a switch never binds the new untitled document', async () => {
    fakeCore({ detect_by_filename: () => null });
    const session = new DocumentSession();
    type(session, 'old text');
    await answerContentRequest(session, 1);
    await session.startNewUntitled();
    const fresh = session.doc;
    await adoptCreatedVellum(session, created('old'));
    expect(session.doc).toBe(fresh);
    // Nor does an event without any submitted content of this document.
    type(session, 'new text');
    await adoptCreatedVellum(session, created('other'));
    expect(session.doc).toBe(fresh);
  });
});
