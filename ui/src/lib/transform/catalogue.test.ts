import { describe, expect, it } from 'vitest';
import {
  groupTransformations,
  OFFERED_TRANSFORMATION_IDS,
  offeredTransformations,
  suggestionLanguage,
  transformationCatalogue,
} from './catalogue';

const ids = (entries: readonly { id: string }[]) => entries.map((e) => e.id);

describe('transformationCatalogue', () => {
  it.each([
    ['json.format', 0, true, undefined],
    ['csv.to-json', 26, false, 'json'],
    ['json.array-to-lines', 4, true, 'jsonl'],
    ['text.remove-duplicate-lines', 40, false, undefined],
    ['stats.count-words', 81, true, undefined],
  ])('takes %s from the core table: its place, whether a selection goes alone, its output language', (id, index, selection, language) => {
    expect(transformationCatalogue).toHaveLength(82);
    const entry = transformationCatalogue[index];
    expect([entry.id, entry.supportsSelection, entry.outputLanguage]).toEqual([id, selection, language]);
    expect(entry.title).not.toBe('');
  });

  it('offers only catalogue ids, in catalogue order', () => {
    expect(ids(offeredTransformations())).toEqual(ids(transformationCatalogue).filter((id) => OFFERED_TRANSFORMATION_IDS.includes(id)));
    expect(offeredTransformations()).toHaveLength(OFFERED_TRANSFORMATION_IDS.length);
  });
});

describe('suggestions', () => {
  it('a JSON document suggests the 15 entries that read JSON, everything else comes after', () => {
    const { suggested, rest } = groupTransformations(transformationCatalogue, 'json');
    expect(suggested).toHaveLength(15);
    expect(suggested.length + rest.length).toBe(82);
    expect(ids(suggested).slice(0, 2)).toEqual(['json.format', 'json.minify']);
  });

  it.each([
    ['yaml', 'yaml', ['yaml.format', 'yaml.to-json']],
    ['an id no entry lists', 'python', undefined],
    ['no answer', null, undefined],
  ])('a selection detected as %s', (_, answer, expected) => {
    const language = suggestionLanguage(answer);
    const { suggested } = groupTransformations(transformationCatalogue, language);
    if (expected) expect(ids(suggested)).toEqual(expected);
    else expect(language).toBe('text');
  });
});
