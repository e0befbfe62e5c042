import { describe, expect, it } from 'vitest';
import { searchLanguages } from './search';

describe('searchLanguages', () => {
  it.each([
    // query, the first results in order
    ['ts', ['typescript']],
    ['js', ['javascript']],
    ['md', ['markdown']],
    ['yml', ['yaml']],
    ['.yml', ['yaml']],
    ['py', ['python']],
    ['json', ['json', 'jsonl']],
    ['script', ['javascript', 'typescript']],
    ['  SQL ', ['sql']],
  ])('%j finds %j first', (query, first) => {
    expect(searchLanguages(query).slice(0, first.length).map((o) => o.value)).toEqual(first);
  });

  it('finds by id where the label differs ("cmd" is Batch), and nothing for an unknown word', () => {
    expect(searchLanguages('cmd')[0].value).toBe('cmd');
    expect(searchLanguages('zzz')).toEqual([]);
  });

  it('gives every language but auto for an empty query, plain text first', () => {
    const all = searchLanguages('');
    expect(all[0].value).toBe('text');
    expect(all.some((o) => o.value === 'auto')).toBe(false);
    expect(all).toHaveLength(43);
  });
});
