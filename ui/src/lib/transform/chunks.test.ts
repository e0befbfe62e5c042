import { describe, expect, it } from 'vitest';
import { chunksToDocumentText, TextChunkAssembler } from './chunks';

const lines = (chunks: string[]) => chunksToDocumentText([...chunks]).toJSON();

describe('chunksToDocumentText', () => {
  it.each([
    ['no chunks: an empty text', [], ['']],
    ['one chunk with every kind of break', ['a\r\nb\rc\nd'], ['a', 'b', 'c', 'd']],
    ['a line continued in the next chunk', ['ab', 'cd\nef'], ['abcd', 'ef']],
    ['CR ending one chunk and LF starting the next: one break', ['a\r', '\nb'], ['a', 'b']],
    ['CR then a lone LF chunk: one break', ['a\r', '\n', 'b'], ['a', 'b']],
    ['CR then LF then LF: two breaks', ['a\r', '\n\nb'], ['a', '', 'b']],
    ['LF ending a chunk and LF starting the next: two breaks', ['a\n', '\nb'], ['a', '', 'b']],
    ['CR ending a chunk before text: a break of its own', ['a\r', 'b'], ['a', 'b']],
    ['two CRs across chunks: two breaks', ['a\r', '\rb'], ['a', '', 'b']],
    ['empty chunks between a CR and its LF change nothing', ['a\r', '', '', '\nb'], ['a', 'b']],
    ['empty chunks at both ends', ['', 'a', ''], ['a']],
    ['a final break keeps its empty last line', ['a\r\n'], ['a', '']],
    ['a final CR in the last chunk', ['a', 'b\r'], ['ab', '']],
    ['text beyond the Basic Multilingual Plane', ['😀\n', 'é'], ['😀', 'é']],
  ])('%s', (_, chunks, expected) => {
    expect(lines(chunks)).toEqual(expected);
  });

  it('releases every chunk as it is read', () => {
    const chunks = ['a\n', 'b'];
    chunksToDocumentText(chunks);
    expect(chunks).toEqual(['', '']);
  });

  it('joins a result of 200 MB in 4 MiB chunks whose every boundary splits a CR LF pair', () => {
    // Lines of 62 characters and CR LF: 65,536 lines fill 4 MiB; a first chunk one shorter puts every later
    // boundary between a CR and its LF.
    const line = 'x'.repeat(62);
    const unit = `${line}\r\n`;
    const perChunk = 65_536;
    const count = 50;
    const first = unit.repeat(perChunk).slice(0, -1);
    const middle = `\n${unit.repeat(perChunk - 1)}${line}\r`;
    expect(middle.length).toBe(4 * 1024 * 1024);
    const chunks = [first, ...Array<string>(count - 1).fill(middle), '\n'];

    const doc = chunksToDocumentText(chunks);
    expect(doc.lines).toBe(perChunk * count + 1);
    expect(doc.length).toBe((line.length + 1) * perChunk * count);
    for (const n of [1, perChunk, perChunk + 1, doc.lines - 1]) expect(doc.line(n).text).toBe(line);
    expect(doc.line(doc.lines).text).toBe('');
  });
});

describe('TextChunkAssembler', () => {
  const chunk = (index: unknown, text = `t${String(index)}`) => ({ type: 'chunk' as const, index, text });

  it('resolves with the chunks in index order, whether they arrive before or after the wait', async () => {
    const early = new TextChunkAssembler();
    early.handleChunk(chunk(1));
    early.handleChunk(chunk(0));
    const late = new TextChunkAssembler();
    const waiting = late.waitForChunks(2);
    late.handleChunk(chunk(1));
    late.handleChunk(chunk(0));
    expect(await early.waitForChunks(2)).toEqual(['t0', 't1']);
    expect(await waiting).toEqual(['t0', 't1']);
  });

  it('resolves an empty result with no chunks', async () => {
    expect(await new TextChunkAssembler().waitForChunks(0)).toEqual([]);
  });

  it.each([
    ['an invalid index', [chunk(-1)], 1, 'Received an invalid text chunk index.'],
    ['a fractional index', [chunk(0.5)], 1, 'Received an invalid text chunk index.'],
    ['a repeated index', [chunk(0), chunk(0)], 2, 'Received duplicate text chunk 1.'],
    ['chunks for an empty result', [chunk(0)], 0, 'Received text chunks for an empty transformation result.'],
    ['an index beyond the count', [chunk(3)], 2, 'Received out-of-range text chunk 4; expected 2 chunks.'],
    ['an invalid count', [], -1, 'Received an invalid chunk count for the transformation result.'],
    ['a count that is not a number', [], '2', 'Received an invalid chunk count for the transformation result.'],
  ])('fails on %s', async (_, chunks, count, message) => {
    const assembler = new TextChunkAssembler();
    for (const c of chunks) assembler.handleChunk(c);
    await expect(assembler.waitForChunks(count)).rejects.toThrow(message);
  });

  it('rejects a waiter when a later chunk fails it, and ignores chunks after a failure', async () => {
    const assembler = new TextChunkAssembler();
    const waiting = assembler.waitForChunks(3);
    assembler.handleChunk(chunk(0));
    assembler.handleChunk(chunk(0));
    await expect(waiting).rejects.toThrow('Received duplicate text chunk 1.');
    assembler.handleChunk(chunk(1));
    await expect(assembler.waitForChunks(3)).rejects.toThrow('Received duplicate text chunk 1.');
  });

  it('refuses a second waiter, and forgets everything on reset', async () => {
    const assembler = new TextChunkAssembler();
    void assembler.waitForChunks(2);
    await expect(assembler.waitForChunks(2)).rejects.toThrow('Text chunk assembly already has a pending waiter.');
    assembler.handleChunk(chunk(0));
    assembler.reset();
    assembler.handleChunk(chunk(0, 'again'));
    expect(await assembler.waitForChunks(1)).toEqual(['again']);
  });
});
