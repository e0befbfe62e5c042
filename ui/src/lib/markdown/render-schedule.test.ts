import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandError } from '$lib/platform/bridge';
import { exceedsPreviewLimit, FAILED_NOTICE, PREVIEW_LIMIT_BYTES, RenderSchedule, TOO_LARGE_NOTICE } from './render-schedule';

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

function setup() {
  const renders: { text: string; answer: ReturnType<typeof deferred<string>> }[] = [];
  const shown: { html: string; notice: string }[] = [];
  const revoked: string[] = [];
  let cancels = 0;
  let urlCount = 0;
  const failures: unknown[] = [];
  const schedule = new RenderSchedule({
    render: (text) => {
      const answer = deferred<string>();
      renders.push({ text, answer });
      return answer.promise;
    },
    cancel: async () => void cancels++,
    postProcess: async (html) => ({ html, objectUrls: [`blob:${++urlCount}`] }),
    revoke: (url) => revoked.push(url),
    show: (state, after) => {
      shown.push(state);
      after?.();
    },
    onFailure: (e) => failures.push(e),
  });
  let reads = 0;
  const input = (text: string) =>
    schedule.update({ text: () => (reads++, text), length: text.length, documentId: 'd', documentGeneration: 1 });
  return { schedule, renders, shown, revoked, failures, input, cancels: () => cancels, reads: () => reads };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('render scheduling', () => {
  it('renders the first text at once, then once 120 ms after the last of five keys 50 ms apart', async () => {
    const s = setup();
    s.input('#');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.renders.map((r) => r.text)).toEqual(['#']);
    for (const text of ['# a', '# ab', '# abc', '# abcd', '# abcde']) {
      s.input(text);
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(s.renders).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(69);
    expect(s.renders).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(s.renders.map((r) => r.text)).toEqual(['#', '# abcde']);
    expect(s.reads()).toBe(2); // the text is built when a render is due, not at every key
  });

  it('never lets an older, slower render replace a newer one, and releases its images', async () => {
    const s = setup();
    s.input('one');
    await vi.advanceTimersByTimeAsync(0);
    s.input('two');
    await vi.advanceTimersByTimeAsync(120);
    s.renders[1].answer.resolve('<p>two</p>');
    await vi.advanceTimersByTimeAsync(0);
    s.renders[0].answer.resolve('<p>one</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.shown).toEqual([{ html: '<p>two</p>', notice: '' }]);
    expect(s.schedule.context).toEqual({ documentId: 'd', documentGeneration: 1 });

    s.input('three');
    await vi.advanceTimersByTimeAsync(120);
    s.renders[2].answer.resolve('<p>three</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.revoked).toEqual(['blob:1']);
  });

  it('clears on an empty text, cancels the running render, and renders the next text at once', async () => {
    const s = setup();
    s.input('one');
    await vi.advanceTimersByTimeAsync(0);
    s.input('');
    s.renders[0].answer.resolve('<p>one</p>');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.cancels()).toBe(1);
    expect(s.shown).toEqual([{ html: '', notice: '' }]);
    s.input('again');
    await vi.advanceTimersByTimeAsync(0);
    expect(s.renders.map((r) => r.text)).toEqual(['one', 'again']);
  });

  it('shows the size notice for a 6 MB text and sends no render', async () => {
    const s = setup();
    s.input('x'.repeat(6 * 1_048_576));
    await vi.advanceTimersByTimeAsync(500);
    expect(s.renders).toHaveLength(0);
    expect(s.cancels()).toBe(1);
    expect(s.shown).toEqual([{ html: '', notice: TOO_LARGE_NOTICE }]);
  });

  it('ignores a cancelled render and reports any other failure', async () => {
    const s = setup();
    s.input('a');
    await vi.advanceTimersByTimeAsync(0);
    s.renders[0].answer.reject(new CommandError('Cancelled', 'cancelled'));
    await vi.advanceTimersByTimeAsync(0);
    expect(s.shown).toEqual([]);
    s.input('b');
    await vi.advanceTimersByTimeAsync(120);
    s.renders[1].answer.reject({ message: 'boom' });
    await vi.advanceTimersByTimeAsync(0);
    expect(s.shown).toEqual([{ html: '', notice: FAILED_NOTICE }]);
    expect(s.failures).toHaveLength(1);
  });
});

describe('size limit', () => {
  it.each([
    ['a'.repeat(PREVIEW_LIMIT_BYTES), false],
    ['a'.repeat(PREVIEW_LIMIT_BYTES + 1), true],
    ['é'.repeat(PREVIEW_LIMIT_BYTES / 2), false],
    ['é'.repeat(PREVIEW_LIMIT_BYTES / 2 + 1), true],
    ['€'.repeat(1_747_626), false],
    ['€'.repeat(1_747_627), true],
  ])('%#', (text, over) => expect(exceedsPreviewLimit(text)).toBe(over));
});
