import { describe, expect, it } from 'vitest';
import { splitAtFirstMatch } from './match-split';

const frag = (text: string, is_match = false) => ({ text, is_match });

describe('splitAtFirstMatch', () => {
  it.each([
    ['context then matches', [frag('let '), frag('x = '), frag('a', true), frag(' + '), frag('a', true)], 'let x = ', 3],
    ['a match first', [frag('a', true), frag(' tail')], '', 2],
    ['no match', [frag('plain')], '', 1],
    ['nothing', [], '', 0],
  ])('%s', (_name, fragments, before, rest) => {
    const split = splitAtFirstMatch(fragments);
    expect(split.before).toBe(before);
    expect(split.rest).toHaveLength(rest);
    expect(split.before + split.rest.map((f) => f.text).join('')).toBe(fragments.map((f) => f.text).join(''));
  });
});
