// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  Channel,
  CommandError,
  commandMessage,
  decodeText,
  errorMessage,
  invokeCommand,
  invokeText,
  isErrorKind,
  receive,
  type ErrorKind,
} from './bridge';
import { emit, listen, once } from './events';

type Answer = { status?: number; type?: string; body?: BodyInit | null; kind?: string };

function answer({ status = 200, type = 'application/json', body = 'null', kind }: Answer): Response {
  const headers: Record<string, string> = { 'Content-Type': type };
  if (kind) headers['Tarnwick-Error-Kind'] = kind;
  return new Response(body, { status, headers });
}

let fetchMock: ReturnType<typeof vi.fn>;

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k'.repeat(20), osType: 'linux', windowLabel: 'main' };
  fetchMock = vi.fn(async () => answer({}));
  vi.stubGlobal('fetch', fetchMock);
});

afterEach(() => vi.unstubAllGlobals());

describe('commands', () => {
  it('posts the camelCase arguments as JSON with the invoke key, to the URL-encoded command name', async () => {
    fetchMock.mockResolvedValueOnce(answer({ body: '{"appName":"Tarnwick"}' }));
    await expect(invokeCommand('plugin:event|emit', { event: 'x', payload: null })).resolves.toEqual({ appName: 'Tarnwick' });
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('ipc://localhost/plugin%3Aevent%7Cemit');
    expect(init.method).toBe('POST');
    expect(init.headers).toMatchObject({ 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': 'kkkkkkkkkkkkkkkkkkkk' });
    expect(JSON.parse(init.body)).toEqual({ event: 'x', payload: null });
  });

  it('sends a byte array as the raw body with the caller’s headers', async () => {
    const bytes = new Uint8Array([1, 2, 3]);
    await invokeCommand('clipboard_write_chunk', bytes, { headers: { 'x-tarnwick-copy-id': 'c1' } });
    const [, init] = fetchMock.mock.calls[0];
    expect(init.body).toBe(bytes);
    expect(init.headers).toMatchObject({ 'Content-Type': 'application/octet-stream', 'x-tarnwick-copy-id': 'c1' });
  });

  it.each([
    ['a cancelled search', { status: 400, body: '"Search cancelled."', kind: 'cancelled' }, 'Search cancelled.', 'cancelled'],
    ['a pattern that does not compile', { status: 400, body: '"Invalid regex: missing )"', kind: 'invalid-pattern' }, 'Invalid regex: missing )', 'invalid-pattern'],
    ['a bare message', { status: 400, body: '"Unknown setting key: x"', kind: 'general' }, 'Unknown setting key: x', 'general'],
    ['a refusal, which names no kind', { status: 403, body: '"Command x not allowed by ACL"' }, 'Command x not allowed by ACL', 'general'],
    ['an unknown command', { status: 404, body: '"Command x not found"' }, 'Command x not found', 'general'],
  ])('rejects %s with the message unchanged beside its kind', async (_, reply, message, kind) => {
    fetchMock.mockResolvedValueOnce(answer(reply));
    const error = await invokeCommand('x').catch((e: unknown) => e);
    expect(error).toBeInstanceOf(CommandError);
    expect([(error as CommandError).message, (error as CommandError).kind]).toEqual([message, kind]);
    expect([errorMessage(error), String(error)]).toEqual([message, message]);
    expect([isErrorKind(error, kind as ErrorKind), commandMessage(error)]).toEqual([true, message]);
  });

  it('rejects with a structured error unchanged, since its callers read its fields', async () => {
    fetchMock.mockResolvedValueOnce(answer({ status: 400, body: '{"code":"busy","message":"m"}', kind: 'general' }));
    await expect(invokeCommand('x')).rejects.toEqual({ code: 'busy', message: 'm' });
  });

  it('tells a failure of the page from a failure of the core', () => {
    for (const error of [new Error('Search cancelled.'), 'Search cancelled.', { message: 'Search cancelled.', kind: 'cancelled' }]) {
      expect([isErrorKind(error, 'cancelled'), commandMessage(error)]).toEqual([false, undefined]);
    }
  });

  it.each([
    ['drops a leading byte-order mark', [0xef, 0xbb, 0xbf, 0x68, 0x69], 'hi'],
    ['keeps a byte-order mark that is not leading', [0x61, 0xef, 0xbb, 0xbf], 'a\ufeff'],
    ['turns malformed bytes into replacement characters', [0x61, 0xff, 0xc3, 0x62], 'a\ufffd\ufffdb'],
    ['reads an empty body as the empty text', [], ''],
    ['decodes multi-byte characters', [0xe2, 0x82, 0xac, 0xf0, 0x9f, 0x98, 0x80], '€😀'],
  ])('raw-byte answers: %s', async (_, bytes, text) => {
    fetchMock.mockResolvedValueOnce(answer({ type: 'application/octet-stream', body: new Uint8Array(bytes) }));
    await expect(invokeText('csv_flush_text')).resolves.toBe(text);
    expect(decodeText(new Uint8Array(bytes))).toBe(text);
  });

  it('keeps a leading U+FEFF of a file read: the file\'s own mark was dropped by the core', async () => {
    const bytes = new Uint8Array([0xef, 0xbb, 0xbf, 0x68, 0x69]);
    fetchMock.mockResolvedValueOnce(answer({ type: 'application/octet-stream', body: bytes }));
    await expect(invokeText('read_file_content', { requestId: 1 })).resolves.toBe('\ufeffhi');
    fetchMock.mockResolvedValueOnce(answer({ type: 'application/octet-stream', body: bytes }));
    await expect(invokeText('render_markdown_preview')).resolves.toBe('hi');
  });

  it('hands raw bytes to invokeCommand callers as a byte array', async () => {
    fetchMock.mockResolvedValueOnce(answer({ type: 'application/octet-stream', body: new Uint8Array([7, 8]) }));
    expect(await invokeCommand('csv_flush_text')).toEqual(new Uint8Array([7, 8]));
  });

  it('fails a raw-byte command like any other', async () => {
    fetchMock.mockResolvedValueOnce(answer({ status: 400, body: '{"kind":"error","message":"File read cancelled."}' }));
    await expect(invokeText('read_file_content')).rejects.toEqual({ kind: 'error', message: 'File read cancelled.' });
    fetchMock.mockResolvedValueOnce(answer({ status: 400, body: '"Cancelled"', kind: 'cancelled' }));
    await expect(invokeCommand('render_markdown_preview')).rejects.toMatchObject({ message: 'Cancelled', kind: 'cancelled' });
  });

  describe('large bodies by the web extension', () => {
    const taken: [string, string][] = [];
    beforeEach(() => {
      taken.length = 0;
      window.__TARNWICK_TAKE_BODY__ = (token, key, done) => {
        taken.push([token, key]);
        if (token === 'gone') done(null, "The answer's body is no longer waiting.");
        else done(new TextEncoder().encode('\ufeffbig').buffer as ArrayBuffer, null);
      };
    });
    afterEach(() => delete window.__TARNWICK_TAKE_BODY__);
    const shared = (token: string) =>
      new Response(null, { headers: { 'Content-Type': 'application/octet-stream', 'Tarnwick-Body-Token': token } });

    it('asks for the shared road only when the extension offers it, and takes the named body with the key', async () => {
      fetchMock.mockResolvedValueOnce(shared('t1'));
      await expect(invokeText('read_file_content')).resolves.toBe('\ufeffbig');
      expect(fetchMock.mock.calls[0][1].headers).toMatchObject({ 'Tarnwick-Body-Road': 'shared' });
      expect(taken).toEqual([['t1', 'k'.repeat(20)]]);
      fetchMock.mockResolvedValueOnce(shared('t2'));
      expect(Array.from(await invokeCommand<Uint8Array>('csv_flush_text'))).toEqual([0xef, 0xbb, 0xbf, 0x62, 0x69, 0x67]);
      delete window.__TARNWICK_TAKE_BODY__;
      await invokeCommand('get_app_info');
      expect(fetchMock.mock.calls[2][1].headers).not.toHaveProperty('Tarnwick-Body-Road');
    });

    it('reads a small body from the stream, and fails a body refused or gone', async () => {
      fetchMock.mockResolvedValueOnce(answer({ type: 'application/octet-stream', body: new Uint8Array([0x68]) }));
      await expect(invokeText('csv_flush_text')).resolves.toBe('h');
      expect(taken).toEqual([]);
      fetchMock.mockResolvedValueOnce(shared('gone'));
      await expect(invokeText('read_file_content')).rejects.toMatchObject({
        kind: 'io',
        message: "Failed to read the answer: The answer's body is no longer waiting.",
      });
    });
  });

  it.each([
    [new Error('boom'), 'boom'],
    ['plain text', 'plain text'],
    [{ code: 'busy', message: 'Another update operation is already in progress.' }, 'Another update operation is already in progress.'],
    [42, '42'],
  ])('turns %j into one line of text', (error, text) => {
    expect(errorMessage(error)).toBe(text);
  });
});

describe('channels', () => {
  const deliver = (channel: Channel, index: number, message: unknown) =>
    receive('channel', String(channel.id), JSON.stringify({ index, message }));

  it('travels as its id and hands messages over strictly in index order', () => {
    const seen: unknown[] = [];
    const channel = new Channel((m) => seen.push(m));
    expect(JSON.parse(JSON.stringify({ onEvent: channel }))).toEqual({ onEvent: { __tarnwickChannel: channel.id } });
    deliver(channel, 2, 'c');
    deliver(channel, 1, 'b');
    expect(seen).toEqual([]);
    deliver(channel, 0, 'a');
    expect(seen).toEqual(['a', 'b', 'c']);
    deliver(channel, 1, 'again');
    deliver(channel, 3, { type: 'chunk', index: 0 });
    expect(seen).toEqual(['a', 'b', 'c', { type: 'chunk', index: 0 }]);
  });

  it('keeps channels apart and drops messages after close', () => {
    const first: unknown[] = [];
    const second: unknown[] = [];
    const a = new Channel((m) => first.push(m));
    const b = new Channel((m) => second.push(m));
    deliver(b, 0, 'b0');
    deliver(a, 0, 'a0');
    a.close();
    expect(deliver(a, 1, 'a1')).toBe(false);
    expect(first).toEqual(['a0']);
    expect(second).toEqual(['b0']);
  });
});

describe('events', () => {
  it('hands the core’s events to every listener of the name with the parsed payload', async () => {
    const seen: unknown[] = [];
    const stop = await listen('files://recent-updated', (e) => seen.push([e.event, e.payload]));
    const other = await listen('autosave://request-content', () => seen.push('wrong'));
    expect(receive('event', 'files://recent-updated', '"saved"')).toBe(true);
    receive('event', 'files://recent-updated', 'null');
    stop();
    other();
    expect(receive('event', 'files://recent-updated', '"late"')).toBe(false);
    expect(seen).toEqual([
      ['files://recent-updated', 'saved'],
      ['files://recent-updated', null],
    ]);
  });

  it('once unlistens before its first call', async () => {
    const handler = vi.fn();
    await once('autosave://document-created', handler);
    receive('event', 'autosave://document-created', '{"path":"/n/a.md"}');
    receive('event', 'autosave://document-created', '{"path":"/n/b.md"}');
    expect(handler).toHaveBeenCalledOnce();
    expect(handler.mock.calls[0][0].payload).toEqual({ path: '/n/a.md' });
  });

  it('a failing listener does not stop the others', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    const after = vi.fn();
    const a = await listen('menu://new-file', () => {
      throw new Error('x');
    });
    const b = await listen('menu://new-file', after);
    receive('event', 'menu://new-file', 'null');
    expect(after).toHaveBeenCalledOnce();
    a();
    b();
    errors.mockRestore();
  });

  it('emits through the core, so the page hears its own events the same way', async () => {
    await emit('files://reset-to-blank');
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('ipc://localhost/plugin%3Aevent%7Cemit');
    expect(JSON.parse(init.body)).toEqual({ event: 'files://reset-to-blank', payload: null });
  });

  it('installs the receiver the core calls', () => {
    expect(window.__TARNWICK_RECEIVE__).toBe(receive);
  });
});
