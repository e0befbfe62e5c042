import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { Compartment, EditorState, Facet } from '@codemirror/state';
import { editorFeatures, hasFeature, registerEditorExtension, registerFeature, resetFeatures } from './features';
import { SWATCH_LINE_LIMIT, createEditorHandle, createEditorState } from './handle';
import { languageSupportFor } from './languages';

// Each registered extension adds its tag, so a state shows which extensions it holds and in which order.
const tag = Facet.define<string>();
const tagged = (name: string) => () => tag.of(name);
const tags = (state: EditorState) => state.facet(tag);

afterEach(resetFeatures);

describe('editor extensions registered by features', () => {
  beforeEach(() => {
    registerEditorExtension({ feature: 'editorExtras', extension: tagged('every') });
    registerEditorExtension({ feature: 'editorExtras', languages: ['json', 'jsonl'], extension: tagged('json-a') });
    registerEditorExtension({ feature: 'editorExtras', decoration: true, extension: tagged('swatch') });
    registerEditorExtension({ feature: 'find', languages: ['markdown'], extension: tagged('md') });
    registerEditorExtension({ feature: 'find', languages: ['json'], extension: tagged('json-b') });
  });

  it.each([
    ['json', ['json-a', 'json-b']],
    ['jsonl', ['json-a']],
    ['markdown', ['md']],
    ['csv', []],
    ['python', []],
    ['cobol', []],
  ])('%s gets its own extensions in registration order', (language, expected) => {
    expect(tags(EditorState.create({ extensions: languageSupportFor(language) }))).toEqual(expected);
  });

  it('a change of language replaces the old language\'s extensions', () => {
    const lang = new Compartment();
    const json = EditorState.create({ extensions: lang.of(languageSupportFor('json')) });
    const markdown = json.update({ effects: lang.reconfigure(languageSupportFor('markdown')) }).state;
    expect(tags(markdown)).toEqual(['md']);
    expect(tags(markdown.update({ effects: lang.reconfigure(languageSupportFor('text')) }).state)).toEqual([]);
  });

  it('a new editor holds the extensions of every document, its language\'s and the decorations', () => {
    expect(tags(createEditorState(createEditorHandle(), 'x', 'json'))).toEqual(['every', 'json-a', 'json-b', 'swatch']);
    const long = '\n'.repeat(SWATCH_LINE_LIMIT);
    expect(tags(createEditorState(createEditorHandle(), long, 'markdown'))).toEqual(['every', 'md']);
  });

  it('the same extension registered twice is added once', () => {
    const twice = tagged('twice');
    registerEditorExtension({ feature: 'editorExtras', languages: ['css'], extension: twice });
    registerEditorExtension({ feature: 'editorExtras', languages: ['css'], extension: twice });
    expect(tags(EditorState.create({ extensions: languageSupportFor('css') }))).toEqual(['twice']);
  });
});

describe('hasFeature', () => {
  it('answers from what registered, whether a component or an extension', () => {
    expect(hasFeature('csvTable')).toBe(false);
    expect(hasFeature('editorExtras')).toBe(false);
    const table = (() => {}) as never;
    registerFeature('csvTable', { csvTableView: table });
    registerEditorExtension({ feature: 'editorExtras', extension: tagged('x') });
    expect([hasFeature('csvTable'), hasFeature('editorExtras'), hasFeature('transformations')]).toEqual([true, true, false]);
    expect(editorFeatures.csvTableView).toBe(table);
    resetFeatures();
    expect([hasFeature('csvTable'), editorFeatures.csvTableView]).toEqual([false, undefined]);
  });
});
