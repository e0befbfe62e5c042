import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { languageAutoDetect } from './auto-detect';

let choice: string;
let text: string;
let detected: string[];
let detect: ReturnType<typeof vi.fn>;

function detector() {
  return languageAutoDetect({ choice: () => choice, text: () => text, onDetected: (l) => detected.push(l), detect });
}

beforeEach(() => {
  vi.useFakeTimers();
  choice = 'auto';
  text = '{"a": 1}';
  detected = [];
  detect = vi.fn(async () => 'json');
});

afterEach(() => vi.useRealTimers());

describe('languageAutoDetect', () => {
  it('asks once, a second after the last change', async () => {
    const d = detector();
    d.schedule();
    await vi.advanceTimersByTimeAsync(900);
    d.schedule();
    await vi.advanceTimersByTimeAsync(999);
    expect(detect).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(detect).toHaveBeenCalledExactlyOnceWith('{"a": 1}');
    expect(detected).toEqual(['json']);
  });

  it.each([
    ['a fixed language choice', () => (choice = 'python')],
    ['an empty text', () => (text = '')],
  ])('does not ask for %s', async (_, arrange) => {
    arrange();
    detector().schedule();
    await vi.advanceTimersByTimeAsync(2000);
    expect(detect).not.toHaveBeenCalled();
  });

  it('keeps the language on a null answer', async () => {
    detect.mockResolvedValueOnce(null);
    detector().schedule();
    await vi.advanceTimersByTimeAsync(1000);
    expect(detected).toEqual([]);
  });

  it('drops an answer that arrives after a cancel or a newer change', async () => {
    let answer!: (language: string) => void;
    detect.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    const d = detector();
    d.schedule();
    await vi.advanceTimersByTimeAsync(1000);
    d.cancel();
    answer('json');
    await vi.advanceTimersByTimeAsync(0);
    expect(detected).toEqual([]);
  });

  it('drops an answer when the choice left auto meanwhile', async () => {
    let answer!: (language: string) => void;
    detect.mockImplementation(() => new Promise((resolve) => (answer = resolve)));
    detector().schedule();
    await vi.advanceTimersByTimeAsync(1000);
    choice = 'text';
    answer('json');
    await vi.advanceTimersByTimeAsync(0);
    expect(detected).toEqual([]);
  });
});
