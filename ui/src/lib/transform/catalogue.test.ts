import { readFileSync } from 'node:fs';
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
  it('lists the core ids in the core dispatch order', () => {
    const source = readFileSync(new URL('../../../../src/transform/catalogue.cc', import.meta.url), 'utf8');
    const table = source.slice(source.indexOf('kTransformationIds = {'), source.indexOf('};'));
    const core = [...table.matchAll(/"([^"]+)"/g)].map((m) => m[1]);
    expect(core).toHaveLength(82);
    expect(ids(transformationCatalogue)).toEqual(core);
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
