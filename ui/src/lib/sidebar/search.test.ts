import { describe, expect, it } from 'vitest';
import type { SearchResult } from '$lib/files/files-service';
import { CommandError } from '$lib/platform/bridge';
import { hitLabel, matchedLinesView, searchFailureText, sortSearchResults } from './search';

function result(name: string, final_score: number, size_bytes: number | null, time: number | null = 0): SearchResult {
  return {
    path: `/n/${name}`,
    file_name: name,
    extension: 'md',
    source: 'vellums',
    size_bytes,
    file_modified_app_at: time,
    file_modified_disk_at: null,
    document_id: name,
    document_generation: 1,
    match_count: 1,
    matched_lines: [],
    filename_fragments: [],
    final_score,
  };
}

const lines = (n: number) => Array.from({ length: n }, (_, i) => ({ line_number: i + 1, fragments: [{ text: 'x', is_match: true }] }));

describe('sidebar search rules', () => {
  it('orders by score, then by the sort mode, then by name', () => {
    const results = [result('small', 2, 10), result('none', 2, null), result('top', 5, 1), result('big', 2, 99), result('alsoBig', 2, 99)];
    expect(sortSearchResults(results, 'size-desc').map((r) => r.file_name)).toEqual(['top', 'none', 'alsoBig', 'big', 'small']);
    expect(sortSearchResults(results, 'size-asc').map((r) => r.file_name)).toEqual(['top', 'small', 'alsoBig', 'big', 'none']);
    const timed = [result('old', 1, 1, 10), result('new', 1, 1, 20), result('best', 3, 1, 0)];
    expect(sortSearchResults(timed, 'recently-opened').map((r) => r.file_name)).toEqual(['best', 'new', 'old']);
  });

  it.each([
    [0, ''],
    [1, '1 hit'],
    [2, '2 hits'],
  ])('%i hits read "%s"', (count, label) => expect(hitLabel(count)).toBe(label));

  it.each([
    [0, 0, ''],
    [5, 5, ''],
    [6, 5, '+1 more line'],
    [7, 5, '+2 more lines'],
  ])('a card with %i matched lines shows %i and "%s"', (count, shown, more) => {
    const view = matchedLinesView(lines(count));
    expect(view.lines.map((l) => l.line_number)).toEqual(lines(shown).map((l) => l.line_number));
    expect(view.more).toBe(more);
  });

  it.each([
    ['a cancelled search', new CommandError('Search cancelled.', 'cancelled'), undefined],
    ['a cancel, whatever its words', new CommandError('Stopped.', 'cancelled'), undefined],
    ['a pattern error', new CommandError('Invalid regex pattern: missing )', 'invalid-pattern'), 'Invalid regex pattern: missing )'],
    ['the words alone, which do not cancel', new CommandError('Search cancelled.'), 'Search cancelled.'],
    ['an empty message', new CommandError(''), 'Failed to search files.'],
    ['a failure of the page', new Error('boom'), 'Failed to search files.'],
    ['something else', { code: 1 }, 'Failed to search files.'],
  ])('%s leaves %j in the list', (_, error, text) => expect(searchFailureText(error)).toBe(text));
});
