// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { toast } from '$lib/toast';
import type { DocumentDescriptor } from '$lib/files/files-service';
import { DocumentSession } from './session.svelte';
import type { SavedDocument } from './model';
import { applyEditorChange, replaceEditorText } from '$lib/editor/handle';

const descriptor = (id: string, source: 'vellums' | 'local' = 'local'): DocumentDescriptor => ({
  documentId: id,
  generation: 2,
  displayPath: `/files/${id}.txt`,
  fileName: `${id}.txt`,
  source,
  writable: true,
});

const saved = (id: string, source: 'vellums' | 'local'): Omit<SavedDocument, 'lastSaved'> => ({
  kind: 'saved',
  documentId: id,
  documentGeneration: 2,
  path: `/files/${id}.txt`,
  source,
  lastSavedEol: 'lf',
  lastSavedEncoding: 'utf-8',
});

// read_file_content answers raw bytes.
const bytes = (text: string) => new Response(new TextEncoder().encode(text), { status: 200, headers: { 'Content-Type': 'application/octet-stream' } });

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toast.dismiss();
});
afterEach(() => vi.unstubAllGlobals());

const lastToast = () => toast.getActiveToasts().at(-1)?.componentProps?.message;

function withReads(core: ReturnType<typeof fakeCore>, read: (args: Record<string, unknown>) => Promise<Response> | Response) {
  const json = globalThis.fetch as unknown as (url: string, init: { body: string }) => Promise<Response>;
  vi.stubGlobal('fetch', async (url: string, init: { body: string }) => {
    if (url.endsWith('/read_file_content')) {
      const args = JSON.parse(init.body);
      core.calls.push({ command: 'read_file_content', args });
      return read(args);
    }
    return json(url, init);
  });
}

describe('opening', () => {
  it('a refused activation leaves the previous document open and its entry active again', async () => {
    const core = fakeCore({
      detect_by_filename: () => null,
      autosave_activate_document: (args) => {
        if (args.documentId === 'crlf') throw 'Document authorization is invalid or expired.';
        return { eol: 'lf', encoding: 'utf-8' };
      },
    });
    withReads(core, () => bytes('a\r\nb\r\n'));
    const session = new DocumentSession();
    await session.switchDocument('old', saved('prev', 'local'));
    await session.openDocumentFromDescriptor(descriptor('crlf'));
    expect(session.doc).toMatchObject({ documentId: 'prev' });
    expect(session.currentText()).toBe('old');
    expect(core.named('autosave_activate_document').map((a) => a.documentId)).toEqual(['crlf', 'prev']);
    expect(lastToast()).toBe('Document authorization is invalid or expired.');
  });

  it('a refused activation after untitled text opens a fresh untitled document; the flushed text is not bound to it', async () => {
    const core = fakeCore({
      detect_by_filename: () => null,
      autosave_activate_document: () => {
        throw { message: 'This document grant does not allow that operation.' };
      },
    });
    withReads(core, () => bytes('x'));
    const session = new DocumentSession();
    replaceEditorText(session.handle, 'draft', { focus: false });
    const before = session.key;
    await session.openDocumentFromDescriptor(descriptor('bad'));
    expect(session.doc.kind).toBe('untitled');
    expect(session.key).not.toBe(before);
    expect(session.currentText()).toBe('');
    expect(core.named('autosave_flush_before_switch')).toEqual([{ content: 'draft', generation: 1 }]);
    expect(core.named('autosave_activate_untitled')).toHaveLength(1);
    expect(lastToast()).toBe('This document grant does not allow that operation.');
  });

  it('a superseded read changes nothing; the newer one opens', async () => {
    const core = fakeCore({ detect_by_filename: () => null, autosave_activate_document: () => ({ eol: 'crlf', encoding: 'utf-8' }) });
    let releaseFirst!: () => void;
    withReads(core, (args) =>
      args.documentId === 'slow' ? new Promise((r) => (releaseFirst = () => r(bytes('slow text')))) : bytes('fast text'),
    );
    const session = new DocumentSession();
    const slow = session.openDocumentFromDescriptor(descriptor('slow'));
    await settle();
    await session.openDocumentFromDescriptor(descriptor('fast'));
    releaseFirst();
    await slow;
    expect(session.doc).toMatchObject({ documentId: 'fast', lastSavedEol: 'crlf' });
    expect(session.currentText()).toBe('fast text');
    expect(session.eol).toBe('crlf');
    expect(core.named('autosave_activate_document').map((a) => a.documentId)).toEqual(['fast']);
    expect(lastToast()).toBeUndefined();
  });

  it('declining the proposed encoding keeps the previous document and says nothing; accepting reads again with it', async () => {
    const core = fakeCore({ detect_by_filename: () => null, autosave_activate_document: () => ({ eol: 'lf', encoding: 'windows-1252' }) });
    withReads(core, (args) =>
      args.encoding
        ? bytes('café')
        : new Response(JSON.stringify({ kind: 'encodingChoiceRequired', suggestedEncoding: 'windows-1252', reason: 'legacySingleByte' }), {
            status: 400,
            headers: { 'Content-Type': 'application/json' },
          }),
    );
    const session = new DocumentSession();
    const declined = session.openDocumentFromDescriptor(descriptor('legacy'));
    await vi.waitFor(() => expect(session.encodingChoice).toBeDefined());
    session.encodingChoice!.resolve(false);
    await declined;
    expect(session.doc.kind).toBe('untitled');
    expect(lastToast()).toBeUndefined();

    const accepted = session.openDocumentFromDescriptor(descriptor('legacy'));
    await vi.waitFor(() => expect(session.encodingChoice).toBeDefined());
    session.encodingChoice!.resolve(true);
    await accepted;
    expect(session.currentText()).toBe('café');
    expect(session.encoding).toBe('windows-1252');
    expect(core.named('read_file_content').map((a) => a.encoding)).toEqual([null, null, 'windows-1252']);
  });
});

describe('new untitled', () => {
  it('after the open vellum was deleted the reset skips its flush and clears the last active document', async () => {
    const core = fakeCore();
    const session = new DocumentSession();
    await session.switchDocument('gone', saved('deleted', 'vellums'));
    core.calls.length = 0;
    await session.startNewUntitled({ skipFlush: true });
    expect(session.doc.kind).toBe('untitled');
    expect(core.named('autosave_flush_before_switch')).toEqual([]);
    expect(core.named('set_last_active_document')).toEqual([{ documentId: null, documentGeneration: null }]);
  });

  it('a failed flush keeps the vellum open', async () => {
    let refuse = false;
    fakeCore({
      autosave_flush_before_switch: () => {
        if (refuse) throw 'Autosave authorization no longer matches the active vellum.';
      },
    });
    const session = new DocumentSession();
    await session.switchDocument('kept', saved('v', 'vellums'));
    refuse = true;
    await expect(session.startNewUntitled()).rejects.toMatchObject({
      message: 'Autosave authorization no longer matches the active vellum.',
    });
    expect(session.doc).toMatchObject({ documentId: 'v' });
    expect(session.currentText()).toBe('kept');
  });
});

describe('keys typed while a switch waits for the core', () => {
  const typeAtEnd = (session: DocumentSession, keys: string) => {
    const end = session.handle.state!.doc.length;
    applyEditorChange(session.handle, { from: end, insert: keys }, { selection: { anchor: end + keys.length }, focus: false });
  };
  // An answer the test releases; `reached` resolves once the core was asked.
  const held = () => {
    let release!: () => void;
    let arrive!: () => void;
    const answer = new Promise<void>((r) => (release = r));
    const reached = new Promise<void>((r) => (arrive = r));
    return { answer, release, reached, hold: () => (arrive(), answer) };
  };

  it.each([
    { road: 'a new untitled document', open: (s: DocumentSession) => s.startNewUntitled(), file: '' },
    { road: 'opening a vellum', open: (s: DocumentSession) => s.openDocumentFromDescriptor(descriptor('next', 'vellums')), file: 'file text' },
  ])('begin the next document on $road; the old one keeps the text that was flushed', async ({ open, file }) => {
    const flush = held();
    const activation = held();
    const core = fakeCore({
      detect_by_filename: () => null,
      autosave_flush_before_switch: (args) => (args.content === '' ? null : flush.hold()),
      autosave_activate_document: async () => {
        await activation.hold();
        return { eol: 'lf', encoding: 'utf-8' };
      },
    });
    withReads(core, () => bytes(file));
    const session = new DocumentSession();
    await session.switchDocument('first', saved('old', 'vellums'));
    core.calls.length = 0;
    const switched = open(session);
    await flush.reached;
    typeAtEnd(session, 'bs');
    flush.release();
    // Only the open road has a second wait, for the core to take the new document.
    const late = file ? 'bsec' : 'bs';
    if (file) {
      await activation.reached;
      typeAtEnd(session, 'ec');
      activation.release();
    }
    await switched;
    await settle();
    expect(core.named('autosave_flush_before_switch')).toEqual([{ content: 'first', generation: 0 }]);
    expect(session.currentText()).toBe(`${late}${file}`);
    expect(session.handle.state!.selection.main.head).toBe(late.length);
    // Reported once, as the new document's first edit, after the core knows that document.
    const commands = core.calls.map((c) => c.command).filter((c) => c.startsWith('autosave_'));
    expect(commands).toEqual(
      file ? ['autosave_flush_before_switch', 'autosave_activate_document', 'autosave_notify_changed']
        : ['autosave_flush_before_switch', 'autosave_activate_untitled', 'autosave_notify_changed'],
    );
    expect(core.named('autosave_notify_changed')).toEqual([{ generation: 1 }]);
  });

  // Reads of local files that answer `answer()` only once the test has typed `keys` meanwhile.
  const typingDuringReads = (answer: () => Response) => {
    const read = held();
    const core = fakeCore({ detect_by_filename: () => null, autosave_activate_document: () => ({ eol: 'lf', encoding: 'utf-8' }) });
    withReads(core, async () => {
      await read.hold();
      return answer();
    });
    return async (session: DocumentSession, id: string, keys: string) => {
      const opened = session.openDocumentFromDescriptor(descriptor(id));
      await read.reached;
      typeAtEnd(session, keys);
      read.release();
      await opened;
    };
  };

  // A local file is not flushed: what it leaves behind is its text when the guard let the user go (after a
  // save, what was written), or at the start of the road when nothing asked.
  it.each([
    { answer: 'discard', leave: (s: DocumentSession) => s.leaving(false), late: 'xy' },
    {
      answer: 'save',
      leave: (s: DocumentSession) => {
        s.doc = { ...s.doc, lastSaved: s.editorDocument() };
        typeAtEnd(s, 'sv');
        s.leaving(true);
      },
      late: 'svxy',
    },
    { answer: 'a road that asked nothing', leave: () => {}, late: 'xy' },
  ])('typed while the next file is read after leaving a local file ($answer) begin that file', async ({ leave, late }) => {
    const open = typingDuringReads(() => bytes('next'));
    const session = new DocumentSession();
    await session.switchDocument('file', saved('old', 'local'));
    typeAtEnd(session, 'edit');
    leave(session);
    await open(session, 'next', 'xy');
    expect(session.doc).toMatchObject({ documentId: 'next' });
    expect(session.currentText()).toBe(`${late}next`);
  });

  it('typed while a local file is saved before Ctrl+N begin the new document', async () => {
    fakeCore({});
    const session = new DocumentSession();
    await session.switchDocument('file', saved('old', 'local'));
    typeAtEnd(session, 'edit');
    session.doc = { ...session.doc, lastSaved: session.editorDocument() };
    typeAtEnd(session, 'sv');
    session.leaving(true);
    await session.startNewUntitled();
    expect(session.doc.kind).toBe('untitled');
    expect(session.currentText()).toBe('sv');
  });

  it('stay in the local file left when the next one cannot be read; a later open starts from there', async () => {
    let refuse = true;
    const open = typingDuringReads(() => {
      if (refuse) throw 'The file is not a text file.';
      return bytes('next');
    });
    const session = new DocumentSession();
    await session.switchDocument('file', saved('old', 'local'));
    session.leaving(false);
    await open(session, 'bin', 'xy');
    expect(session.doc).toMatchObject({ documentId: 'old' });
    expect(session.currentText()).toBe('filexy');
    expect(session.dirty).toBe(true);
    expect(lastToast()).toBe('The file is not a text file.');

    refuse = false;
    await open(session, 'next', 'z');
    expect(session.currentText()).toBe('znext');
  });

  it('stay in the old vellum as one more edit when its flush fails', async () => {
    const flush = held();
    const core = fakeCore({
      autosave_flush_before_switch: async (args) => {
        if (args.content === '') return;
        await flush.hold();
        throw 'The disk is full.';
      },
    });
    const session = new DocumentSession();
    await session.switchDocument('first', saved('old', 'vellums'));
    core.calls.length = 0;
    const switched = session.startNewUntitled();
    await flush.reached;
    typeAtEnd(session, 'b');
    flush.release();
    await expect(switched).rejects.toMatchObject({ message: 'The disk is full.' });
    expect(session.doc).toMatchObject({ documentId: 'old' });
    expect(session.currentText()).toBe('firstb');
    expect(core.named('autosave_notify_changed')).toEqual([{ generation: 1 }]);
  });
});
