// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { history, undo } from '@codemirror/commands';
import { EditorSelection, EditorState, Transaction } from '@codemirror/state';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { receive } from '$lib/platform/bridge';
import { createEditorHandle, type EditorHandle } from '$lib/editor/handle';
import { hideLoader, uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { buildTransformationRequest, runTransformation, transformationRunning, type TransformationHost } from './run';

const indentation = { indentMode: 'tab' as const, indentSize: 4 };

describe('buildTransformationRequest', () => {
  it.each([
    ['json.format', true],
    ['sql.format', true],
    ['json.sort-keys', false],
    ['json.to-typescript', false],
    ['stats.count-lines', false],
  ])('%s carries the indentation: %s', (id, withParams) => {
    const request = buildTransformationRequest(id, 'x', 3, indentation);
    expect(request).toEqual({
      actionId: id,
      text: 'x',
      requestId: 3,
      ...(withParams ? { params: { indentConfig: { indentMode: 'tab', indentSize: 4 } } } : {}),
    });
  });
});

let handle: EditorHandle;
let userEvents: string[];
let languages: string[];

function editor(doc: string, selection = EditorSelection.cursor(0)) {
  handle = createEditorHandle();
  userEvents = [];
  handle.state = EditorState.create({
    doc,
    selection,
    extensions: [
      history(),
      EditorState.transactionExtender.of((tr) => {
        const event = tr.annotation(Transaction.userEvent);
        if (event) userEvents.push(event);
        return null;
      }),
    ],
  });
}

const host: TransformationHost = {
  handle: () => handle,
  indentation: () => indentation,
  setLanguage: (id) => languages.push(id),
};

const text = () => handle.state!.doc.toString();
const undone = () => {
  let state = handle.state!;
  undo({ state, dispatch: (tr) => (state = tr.state) });
  return state.doc.toString();
};
// Oldest first.
const toasts = () => [...toast.getActiveToasts()].reverse().map((t) => [t.type, (t.componentProps as { message?: string })?.message]);

type Args = { request: { actionId: string; text: string; requestId: number }; onEvent: { __tarnwickChannel: number } };

// A core whose run sends `chunks` over the call's channel and answers replace-text.
const sendOver = (args: Args, index: number, message: unknown) =>
  receive('channel', String(args.onEvent.__tarnwickChannel), JSON.stringify({ index, message }));
const replaceWith = (chunks: string[], message: string | null = 'Done.', level: string | null = 'success') => (raw: Record<string, unknown>) => {
  const args = raw as unknown as Args;
  chunks.forEach((t, i) => sendOver(args, i, { type: 'chunk', index: i, text: t }));
  return { kind: 'replace-text', chunkCount: chunks.length, message, level };
};

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toast.dismiss();
  languages = [];
  uiState.fileType = 'text';
  uiState.csv.showTable = false;
  hideLoader();
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('runTransformation', () => {
  it('replaces only the selection, as one undo step with the transformation user event', async () => {
    const core = fakeCore({ execute_transformation: replaceWith(['hXXps[://]a[.]b'], 'Defanged URLs.') });
    editor('see https://a.b now', EditorSelection.range(4, 15));
    expect(await runTransformation('security.url-defang', host)).toBe(true);
    expect(core.named('execute_transformation')[0].request).toMatchObject({ actionId: 'security.url-defang', text: 'https://a.b' });
    expect(text()).toBe('see hXXps[://]a[.]b now');
    expect(userEvents).toEqual(['input.transform.security.url-defang']);
    expect(toasts()).toEqual([['success', 'Defanged URLs.']]);
    expect(undone()).toBe('see https://a.b now');
    expect(uiState.loader.cancel).toBeUndefined();
  });

  const notes = 'Notes about the API.\n\n{"status":"ok"}\n\nMore text.\n';
  const json = notes.indexOf('{');
  it.each([
    ['a selection without its line break drops the result\'s final one', json, json + 15, ['{\n  "status": "ok"\n}\n'],
      'Notes about the API.\n\n{\n  "status": "ok"\n}\n\nMore text.\n'],
    ['a selection with its line break keeps it', json, json + 16, ['{\n  "status": "ok"\n}\n'],
      'Notes about the API.\n\n{\n  "status": "ok"\n}\n\nMore text.\n'],
    ['a final CR LF split over two chunks counts as one', json, json + 15, ['{"status":"ok"}\r', '\n'],
      'Notes about the API.\n\n{"status":"ok"}\n\nMore text.\n'],
    ['only one final line break is dropped', json, json + 15, ['{"status":"ok"}\n\n'],
      'Notes about the API.\n\n{"status":"ok"}\n\n\nMore text.\n'],
    ['a result without a final line break stays whole', json, json + 15, ['{"status": "ok"}'],
      'Notes about the API.\n\n{"status": "ok"}\n\nMore text.\n'],
  ])('%s', async (_name, from, to, chunks, expected) => {
    fakeCore({ execute_transformation: replaceWith(chunks as string[]) });
    editor(notes, EditorSelection.range(from as number, to as number));
    expect(await runTransformation('json.format', host)).toBe(true);
    expect(text()).toBe(expected);
  });

  it('replaces the whole document from chunks split inside a CR LF, and switches to the output language', async () => {
    const core = fakeCore({ execute_transformation: replaceWith(['a: 1\r', '\nb: 2\n'], null, null) });
    editor('{"a":1,"b":2}', EditorSelection.range(0, 3));
    expect(await runTransformation('json.to-yaml', host)).toBe(true);
    // json.to-yaml never works on a selection.
    expect(core.named('execute_transformation')[0].request).toMatchObject({ text: '{"a":1,"b":2}' });
    expect(text()).toBe('a: 1\nb: 2\n');
    expect(languages).toEqual(['yaml']);
    expect(toasts()).toEqual([]);
  });

  it('inserts a generated identifier in place of the selection and puts the cursor after it', async () => {
    const core = fakeCore({ execute_transformation: replaceWith(['ID'], null, null) });
    editor('abcdef', EditorSelection.range(1, 3));
    expect(await runTransformation('generate.uuid-v4', host)).toBe(true);
    expect(core.named('execute_transformation')[0].request).toMatchObject({ text: '' });
    expect(text()).toBe('aIDdef');
    expect(handle.state!.selection.main.head).toBe(3);
  });

  it('shows a message answer at its level and leaves the text alone', async () => {
    fakeCore({ execute_transformation: () => ({ kind: 'show-message', message: '3 words', level: 'info' }) });
    editor('one two three');
    expect(await runTransformation('stats.count-words', host)).toBe(true);
    expect(toasts()).toEqual([['info', '3 words']]);
    expect(text()).toBe('one two three');
  });

  it('shows the core failure and an assembly failure as error toasts, leaving the text', async () => {
    fakeCore({
      execute_transformation: (raw) => {
        const args = raw as unknown as Args;
        if (args.request.actionId === 'convert.hex-to-decimal') throw new Error('Invalid hexadecimal number: zz');
        sendOver(args, 0, { type: 'chunk', index: 0, text: 'a' });
        sendOver(args, 1, { type: 'chunk', index: 0, text: 'b' });
        return { kind: 'replace-text', chunkCount: 2, message: null, level: null };
      },
    });
    editor('zz');
    expect(await runTransformation('convert.hex-to-decimal', host)).toBe(false);
    expect(await runTransformation('convert.decimal-to-hex', host)).toBe(false);
    expect(toasts()).toEqual([
      ['error', 'Invalid hexadecimal number: zz'],
      ['error', 'Received duplicate text chunk 1.'],
    ]);
    expect(text()).toBe('zz');
  });

  it('refuses unknown ids, a missing editor, the CSV table, and a second run while one runs', async () => {
    let answer!: (value: unknown) => void;
    const core = fakeCore({ execute_transformation: () => new Promise((resolve) => (answer = resolve)) });
    editor('a\na\n');
    expect(await runTransformation('text.nope', host)).toBe(false);
    uiState.fileType = 'csv';
    uiState.csv.showTable = true;
    expect(await runTransformation('text.remove-duplicate-lines', host)).toBe(false);
    uiState.csv.showTable = false;

    const first = runTransformation('text.remove-duplicate-lines', host);
    expect(transformationRunning()).toBe(true);
    // Within the loader's grace time the overlay is not up yet: the running flag alone refuses.
    expect(uiState.loader.visible).toBe(false);
    expect(await runTransformation('stats.count-lines', host)).toBe(false);
    await settle();
    expect(core.named('execute_transformation')).toHaveLength(1);
    answer({ kind: 'show-message', message: 'No duplicate lines found.', level: 'info' });
    expect(await first).toBe(true);
    expect(transformationRunning()).toBe(false);

    handle.state = undefined;
    expect(await runTransformation('stats.count-lines', host)).toBe(false);
    expect(toasts().map((t) => t[1])).toEqual([
      'Unknown transformation.',
      'No duplicate lines found.',
      'No editor document is ready for transformations.',
    ]);
  });

  it('shows the loader after its grace time with progress and Cancel; a cancelled run ends silently', async () => {
    let answer!: (value: unknown) => void;
    let fail!: (failure: unknown) => void;
    let args!: Args;
    const core = fakeCore({
      execute_transformation: (raw) => {
        args = raw as unknown as Args;
        return new Promise((resolve, reject) => ((answer = resolve), (fail = reject)));
      },
    });
    editor('b\na\nb\n');
    const run = runTransformation('text.remove-duplicate-lines', host);
    await vi.waitFor(() => expect(uiState.loader.visible).toBe(true));
    expect(uiState.loader.message).toBe('Remove Duplicate Lines…');
    expect(uiState.loader.progress).toBe(0);
    sendOver(args, 0, { type: 'progress', current: 1, total: 3 });
    expect(uiState.loader.progress).toBe(33);

    uiState.loader.cancel!();
    await settle();
    expect(core.named('cancel_transformation')).toEqual([{ requestId: args.request.requestId }]);
    fail(new Error('Transformation cancelled.'));
    expect(await run).toBe(false);
    expect(toasts()).toEqual([]);
    expect(uiState.loader.cancel).toBeUndefined();
    expect(text()).toBe('b\na\nb\n');

    // A Cancel the core could no longer act on: the late result is dropped all the same.
    await vi.waitFor(() => expect(uiState.loader.visible).toBe(false));
    const late = runTransformation('text.remove-duplicate-lines', host);
    await vi.waitFor(() => expect(uiState.loader.cancel).toBeDefined());
    uiState.loader.cancel!();
    sendOver(args, 0, { type: 'chunk', index: 0, text: 'b\na\n' });
    answer({ kind: 'replace-text', chunkCount: 1, message: 'Removed 1 duplicate line.', level: 'success' });
    expect(await late).toBe(false);
    expect(text()).toBe('b\na\nb\n');
    expect(toasts()).toEqual([]);
    // Every run has its own id.
    const ids = core.named('execute_transformation').map((a) => (a as unknown as Args).request.requestId);
    expect(ids[1]).toBe(ids[0] + 1);
  });
});
