import { describe, expect, it } from 'vitest';
import { formatFileSize, formatRelativeTime } from './format';

describe('formatRelativeTime', () => {
  const now = new Date(2024, 5, 15, 12, 0, 0).getTime();
  const ago = (seconds: number) => now - seconds * 1000;
  const weekday = (t: number) => new Date(t).toLocaleDateString(undefined, { weekday: 'short' });

  it.each([
    ['no time', null, 'Unknown'],
    ['a future time', now + 60_000, 'Just now'],
    ['59 s', ago(59), 'Just now'],
    ['90 s', ago(90), '1 min ago'],
    ['59 min 59 s', ago(3_599), '59 min ago'],
    ['3 h', ago(3 * 3_600 + 5), '3h ago'],
    ['36 h', ago(36 * 3_600), 'Yesterday'],
  ])('%s', (_, time, expected) => {
    expect(formatRelativeTime(time, now)).toBe(expected);
  });

  it('names the weekday within a week, then month and day, then the year as well', () => {
    expect(formatRelativeTime(ago(3 * 86_400), now)).toBe(weekday(ago(3 * 86_400)));
    expect(formatRelativeTime(ago(10 * 86_400), now, 'en-US')).toBe('Jun 5');
    expect(formatRelativeTime(new Date(2023, 2, 5).getTime(), now, 'en-GB')).toBe('5 Mar 2023');
  });
});

describe('formatFileSize', () => {
  it.each([
    [null, ''],
    [0, ''],
    [-3, ''],
    [512, '512 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [10_752, '11 KB'],
    [5 * 1024 * 1024, '5 MB'],
    [3 * 1024 ** 4, '3072 GB'],
  ])('%s bytes: "%s"', (bytes, expected) => {
    expect(formatFileSize(bytes)).toBe(expected);
  });
});
