import { EditorSelection, EditorState, type TransactionSpec } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { uiState } from '$lib/stores/ui-state.svelte';
import {
  CHUNK_LENGTH,
  IMMEDIATE_PROGRESS_THRESHOLD,
  copyAll,
  copyCsvTable,
  copySelection,
  copySelectionOrAll,
  cutSelection,
  sizeText,
} from './large-copy';

const toasts: { kind: string; message: string; id?: string | number }[] = [];
vi.mock('$lib/toast', () => {
  let next = 0;
  const record = (kind: string) => (message: string, options: { id?: string | number } = {}) => {
    const id = options.id ?? `toast-${++next}`;
    toasts.push({ kind, message, id });
    return id;
  };
  return { toast: Object.assign(record('plain'), { loading: record('loading'), success: record('success'), error: record('error') }) };
});

interface Piece {
  headers: Record<string, string>;
  text: string;
}
type Answer = { completed: boolean; inputByteLength: number; byteLength: number };

let pieces: Piece[];
let answer: (piece: Piece, bytesSoFar: number) => Promise<Answer | string>;
let cancelFails: boolean;

// The core's side: assembles the bytes and answers the final piece with the totals (CRLF doubles nothing here).
function coreAnswers(piece: Piece, bytesSoFar: number): Promise<Answer | string> {
  const final = piece.headers['x-tarnwick-copy-final'] === '1';
  return Promise.resolve(final ? { completed: true, inputByteLength: bytesSoFar, byteLength: bytesSoFar } : { completed: false, inputByteLength: 0, byteLength: 0 });
}

beforeEach(() => {
  pieces = [];
  toasts.length = 0;
  answer = coreAnswers;
  cancelFails = false;
  let bytes = 0;
  vi.stubGlobal(
    'fetch',
    vi.fn(async (_url: string, init: { headers: Record<string, string>; body: Uint8Array }) => {
      const piece = { headers: init.headers, text: new TextDecoder().decode(init.body) };
      pieces.push(piece);
      if (piece.headers['x-tarnwick-copy-cancel'] === '1') {
        if (cancelFails) throw new TypeError('Load failed');
        return Response.json({ completed: false, inputByteLength: 0, byteLength: 0 });
      }
      if (piece.headers['x-tarnwick-copy-index'] === '0') bytes = 0;
      bytes += init.body.length;
      const result = await answer(piece, bytes);
      return typeof result === 'string' ? Response.json(result, { status: 400 }) : Response.json(result);
    }),
  );
  vi.spyOn(console, 'error').mockImplementation(() => {});
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  vi.useRealTimers();
  uiState.activeView = undefined;
});

function fakeView(doc: string, selection?: { anchor: number; head: number }) {
  const view = {
    state: EditorState.create({ doc, selection: selection && EditorSelection.single(selection.anchor, selection.head) }),
    dom: { isConnected: true },
    focus: vi.fn(),
    dispatched: [] as TransactionSpec[],
    dispatch(transaction: TransactionSpec) {
      view.dispatched.push(transaction);
      view.state = view.state.update(transaction).state;
    },
  };
  return view;
}
const asView = (v: object) => v as unknown as EditorView;

// A document too long to build as a string: each piece is made when asked for.
function hugeView(length: number) {
  const state = {
    doc: { length },
    selection: { main: { from: 0, to: 0, empty: true } },
    sliceDoc: (from: number, to: number) => 'a'.repeat(to - from),
  };
  return { state, dom: { isConnected: true }, focus: vi.fn() };
}

function deferred() {
  let settle!: (value: Answer | string) => void;
  const promise = new Promise<Answer | string>((resolve) => (settle = resolve));
  return { promise, settle };
}

const headersOf = (key: string) => pieces.map((p) => p.headers[key]);
const settle = () => new Promise<void>((resolve) => setImmediate(resolve));

describe('pieces', () => {
  it.each([
    ['exactly one piece long', CHUNK_LENGTH, ['1']],
    ['one character more', CHUNK_LENGTH + 1, ['0', '1']],
  ])('a document %s', async (_, length, finals) => {
    const doc = 'x'.repeat(length);
    await expect(copyAll(asView(fakeView(doc)))).resolves.toBe(true);
    expect(headersOf('x-tarnwick-copy-final')).toEqual(finals);
    expect(headersOf('x-tarnwick-copy-index')).toEqual(finals.map((_, i) => String(i)));
    expect(new Set(headersOf('x-tarnwick-copy-id')).size).toBe(1);
    expect(pieces[0].headers['x-tarnwick-copy-id']).toMatch(/^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/);
    expect(pieces[0].headers['Content-Type']).toBe('application/octet-stream');
    expect(pieces.map((p) => p.text).join('')).toBe(doc);
  });

  it('never splits an emoji: the boundary moves one earlier and the emoji arrives whole', async () => {
    const doc = 'a'.repeat(CHUNK_LENGTH - 1) + '😀b';
    await copyAll(asView(fakeView(doc)));
    expect(pieces.map((p) => p.text.length)).toEqual([CHUNK_LENGTH - 1, 3]);
    expect(pieces[1].text).toBe('😀b');
  });

  it('copies the selection, or the whole document when nothing is selected; an empty selection alone sends nothing', async () => {
    const view = fakeView('one\ntwo', { anchor: 4, head: 7 });
    await copySelectionOrAll(asView(view));
    expect(pieces.map((p) => p.text)).toEqual(['two']);
    const empty = fakeView('one\ntwo');
    await expect(copySelection(asView(empty))).resolves.toBe(false);
    expect(pieces).toHaveLength(1);
    await copySelectionOrAll(asView(empty));
    expect(pieces[1].text).toBe('one\ntwo');
    await expect(copySelectionOrAll(undefined)).resolves.toBe(false);
  });
});

describe('failures', () => {
  it.each([
    ['a final piece the core did not complete', () => ({ completed: false, inputByteLength: 0, byteLength: 0 }), 'Clipboard copy completed in an unexpected state.'],
    ['a size the core did not receive', () => ({ completed: true, inputByteLength: 5, byteLength: 5 }), 'Clipboard copy input size mismatch: expected 6, received 5.'],
    ['a rejected piece', () => 'Clipboard copy was replaced by a newer request.', 'Clipboard copy was replaced by a newer request.'],
  ])('%s abandons the copy: cancel sent, error shown and logged', async (_, reply, message) => {
    answer = async () => reply();
    await expect(copyAll(asView(fakeView('héllo')))).resolves.toBe(false);
    const [sent, cancel] = pieces;
    expect(cancel.headers).toMatchObject({ 'x-tarnwick-copy-id': sent.headers['x-tarnwick-copy-id'], 'x-tarnwick-copy-cancel': '1' });
    expect(cancel.headers['x-tarnwick-copy-index']).toBeUndefined();
    expect(cancel.text).toBe('');
    expect(toasts).toEqual([{ kind: 'error', message: 'Failed to copy text', id: expect.anything() }]);
    const logged = vi.mocked(console.error).mock.calls[0];
    expect(logged[0]).toBe('Clipboard copy failed:');
    expect(String(logged[1] instanceof Error ? logged[1].message : logged[1])).toBe(message);
  });

  it('a cancel that fails itself changes nothing further', async () => {
    answer = async () => 'Clipboard copy exceeds the 512 MiB limit.';
    cancelFails = true;
    await expect(copyAll(asView(fakeView('x')))).resolves.toBe(false);
    await settle();
    expect(pieces).toHaveLength(2);
    expect(toasts.map((t) => t.message)).toEqual(['Failed to copy text']);
  });
});

describe('one copy at a time', () => {
  it('a second copy while one runs answers false and leaves the first alone', async () => {
    const first = deferred();
    answer = () => first.promise;
    const running = copyAll(asView(fakeView('first')));
    await expect(copyAll(asView(fakeView('second')))).resolves.toBe(false);
    first.settle({ completed: true, inputByteLength: 5, byteLength: 5 });
    await expect(running).resolves.toBe(true);
    expect(pieces.map((p) => p.text)).toEqual(['first']);
    answer = coreAnswers;
    await expect(copyAll(asView(fakeView('third')))).resolves.toBe(true);
  });
});

describe('progress', () => {
  it('a fast copy shows no toast, and its timer is gone once it ended', async () => {
    vi.useFakeTimers();
    await expect(copyAll(asView(fakeView('short')))).resolves.toBe(true);
    vi.advanceTimersByTime(1000);
    expect(toasts).toEqual([]);
    expect(uiState.copyInProgress).toBe(false);
  });

  it('a slow copy shows "Preparing copy…" after the delay, then the size of the clipboard text in its place', async () => {
    vi.useFakeTimers();
    const reply = deferred();
    answer = () => reply.promise;
    const copy = copyAll(asView(fakeView('line\nline')));
    vi.advanceTimersByTime(499);
    expect(toasts).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(toasts).toEqual([{ kind: 'loading', message: 'Preparing copy…', id: expect.anything() }]);
    expect(uiState.copyInProgress).toBe(true);
    reply.settle({ completed: true, inputByteLength: 9, byteLength: 1_572_864 });
    await copy;
    expect(toasts[1]).toEqual({ kind: 'success', message: 'Copied to clipboard · 1.5 MB', id: toasts[0].id });
    expect(uiState.copyInProgress).toBe(false);
  });

  it('a copy of 50 pieces shows its toast at once; its failure replaces it', async () => {
    const reply = deferred();
    answer = () => reply.promise;
    const copy = copyAll(asView(hugeView(IMMEDIATE_PROGRESS_THRESHOLD)));
    expect(toasts.map((t) => t.message)).toEqual(['Preparing copy…']);
    expect(uiState.copyInProgress).toBe(true);
    reply.settle('Clipboard copy exceeds the 512 MiB limit.');
    await expect(copy).resolves.toBe(false);
    expect(toasts[1]).toEqual({ kind: 'error', message: 'Failed to copy text', id: toasts[0].id });
    expect(uiState.copyInProgress).toBe(false);
  });

  it.each([
    [1_572_864, '1.5 MB'],
    [157_286_400, '150 MB'],
    [512, '0.0 MB'],
  ])('%i bytes read %s', (bytes, text) => expect(sizeText(bytes)).toBe(text));
});

describe('table copy', () => {
  // The core builds the table's text itself: one JSON command, answered with the bytes it placed.
  function tableCore(reply: Promise<Response>) {
    const commands: string[] = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string) => {
        commands.push(decodeURIComponent(url.replace('ipc://localhost/', '')));
        return reply;
      }),
    );
    return commands;
  }

  it('a large table shows its toast at once and then the size the core placed on the clipboard', async () => {
    let settleReply!: (r: Response) => void;
    const commands = tableCore(new Promise<Response>((r) => (settleReply = r)));
    const copy = copyCsvTable(IMMEDIATE_PROGRESS_THRESHOLD);
    expect(toasts.map((t) => t.message)).toEqual(['Preparing copy…']);
    // One copy at a time, shared with the editor's copies.
    await expect(copyAll(asView(fakeView('other')))).resolves.toBe(false);
    settleReply(Response.json({ version: 3, byteLength: 157_286_400 }));
    await expect(copy).resolves.toBe(true);
    expect(commands).toEqual(['csv_copy_to_clipboard']);
    expect(toasts[1]).toEqual({ kind: 'success', message: 'Copied to clipboard · 150 MB', id: toasts[0].id });
    expect(uiState.copyInProgress).toBe(false);
  });

  it('a failed table copy shows "Failed to copy text" and logs the cause', async () => {
    tableCore(Promise.resolve(Response.json('No active CSV session for this window.', { status: 400 })));
    await expect(copyCsvTable(10)).resolves.toBe(false);
    expect(toasts).toEqual([{ kind: 'error', message: 'Failed to copy text', id: expect.anything() }]);
    expect(vi.mocked(console.error).mock.calls[0][0]).toBe('CSV clipboard copy failed:');
  });
});

describe('cut', () => {
  it('deletes the selection as one "delete.cut" edit only after the copy succeeded', async () => {
    const view = fakeView('keep cut', { anchor: 4, head: 8 });
    answer = async () => 'Failed to write to clipboard: no clipboard is available';
    await expect(cutSelection(asView(view))).resolves.toBe(false);
    expect(view.state.doc.toString()).toBe('keep cut');

    answer = coreAnswers;
    await expect(cutSelection(asView(view))).resolves.toBe(true);
    expect(view.state.doc.toString()).toBe('keep');
    expect(view.dispatched).toEqual([{ changes: { from: 4, to: 8 }, userEvent: 'delete.cut' }]);
    expect(view.focus).toHaveBeenCalled();
  });

  it('text typed while the copy ran is not deleted in place of the moved selection', async () => {
    const view = fakeView('keep cut', { anchor: 5, head: 8 });
    const reply = deferred();
    answer = () => reply.promise;
    const cut = cutSelection(asView(view));
    view.dispatch({ changes: { from: 0, insert: 'new ' } });
    reply.settle({ completed: true, inputByteLength: 3, byteLength: 3 });
    await expect(cut).resolves.toBe(false);
    expect(view.state.doc.toString()).toBe('new keep cut');
  });

  it('an empty selection cuts nothing and sends nothing', async () => {
    await expect(cutSelection(asView(fakeView('text')))).resolves.toBe(false);
    expect(pieces).toEqual([]);
  });
});
