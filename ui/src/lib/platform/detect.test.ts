import { describe, expect, it } from 'vitest';
import { detectionContent } from './detect';

const utf8Length = (text: string) => new TextEncoder().encode(text).length;

describe('detectionContent', () => {
  it.each([
    ['an empty text', ''],
    ['a short text', 'const a = 1;\n'],
    ['a text of 50,000 bytes', 'x'.repeat(50_000)],
    ['a text of exactly 50,001 bytes', 'x'.repeat(50_001)],
    ['a text of 50,000 bytes ending in a four-byte character', 'x'.repeat(49_996) + '😀'],
  ])('sends %s whole', (_, text) => {
    expect(detectionContent(text)).toBe(text);
  });

  it.each([
    ['ASCII', 'a'.repeat(60_000), 50_001],
    ['two-byte characters', 'é'.repeat(40_000), 50_002],
    ['three-byte characters', '€'.repeat(20_000), 50_001],
    ['four-byte characters', '😀'.repeat(20_000), 50_004],
    ['a pair straddling the limit', 'a'.repeat(49_999) + '😀'.repeat(10), 50_003],
  ])('cuts a long text of %s to the shortest whole-character prefix of at least 50,001 bytes', (_, text, bytes) => {
    const prefix = detectionContent(text);
    expect(text.startsWith(prefix)).toBe(true);
    expect(utf8Length(prefix)).toBe(bytes);
    const last = prefix.charCodeAt(prefix.length - 1);
    expect(last >= 0xd800 && last <= 0xdbff).toBe(false);
  });

  it('never builds the byte form of a huge text', () => {
    const huge = 'z'.repeat(50_000_000);
    expect(detectionContent(huge).length).toBe(50_001);
  });
});
