// @vitest-environment jsdom
// The find counts the core must give (tests/search/find_counts.json, run by the core's tests as well)
// counted here with the editor's own search, over the query the page hands it.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { editorSearchQuery } from './find-service.svelte';
import { translateUserPattern } from './user-pattern';

interface CountCase {
  text: string;
  search: string;
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
  count: number;
}

const table = JSON.parse(
  readFileSync(resolve(__dirname, '../../../../tests/search/find_counts.json'), 'utf8'),
) as { cases: CountCase[]; translations: [string, string][] };

function editorCount(c: CountCase): { count: number; sent: string } {
  const state = EditorState.create({ doc: c.text });
  const query = editorSearchQuery(c.search, '', c);
  expect(query.valid).toBe(true);
  const cursor = query.getCursor(state);
  let count = 0;
  for (let next = cursor.next(); !next.done; next = cursor.next()) count++;
  return { count, sent: state.doc.toString() };
}

describe('find counts', () => {
  it('agree with the table the core runs', () => {
    expect(table.cases.length).toBeGreaterThan(40);
    const differing = [];
    for (const c of table.cases) {
      const { count, sent } = editorCount(c);
      if (count !== c.count) differing.push({ ...c, editor: count });
      // The core counts the text the page sends: the editor's, with LF line breaks.
      expect(sent).toBe(c.text.replaceAll('\r\n', '\n'));
    }
    expect(differing).toEqual([]);
  });

  it('translate a pattern as the core does', () => {
    for (const [typed, translated] of table.translations) expect(translateUserPattern(typed)).toBe(translated);
  });
});
