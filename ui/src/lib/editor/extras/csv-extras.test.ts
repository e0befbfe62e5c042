// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { toast } from '$lib/toast';
import {
  csvExtras,
  csvHeaderField,
  csvHeaderTooltipAt,
  guessCsvDelimiter,
  splitCsvFields,
} from './csv-extras';

const views: EditorView[] = [];
afterEach(() => {
  views.splice(0).forEach((v) => v.destroy());
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

function csvView(doc: string): EditorView {
  const view = new EditorView({ state: EditorState.create({ doc, extensions: csvExtras() }), parent: document.body });
  views.push(view);
  return view;
}

describe('guessCsvDelimiter', () => {
  it.each([
    ['semicolons', 'a;b;c\n1;2;3', ';'],
    ['as many commas as semicolons', 'a,b;c', ','],
    ['tabs', 'a\tb,c\td', '\t'],
    ['pipes', 'a|b|c', '|'],
    ['no candidate', 'abc', ','],
  ])('%s', (_name, sample, expected) => expect(guessCsvDelimiter(sample)).toBe(expected));
});

describe('splitCsvFields', () => {
  const texts = (line: string, d = ',') => splitCsvFields(line, d).map((f) => line.slice(f.from, f.to));
  it.each([
    ['plain', 'a,b,c', ['a', 'b', 'c']],
    ['a doubled quote inside a quoted field', '"say ""hi"", ok",x', ['"say ""hi"", ok"', 'x']],
    ['a trailing delimiter gives an empty last field', 'a,b,', ['a', 'b', '']],
    ['an empty line has one empty field', '', ['']],
    ['an unclosed quote runs to the end', '"abc,def', ['"abc,def']],
    ['text after a closing quote belongs to no field', '"a"b,c', ['"a"']],
  ])('%s', (_name, line, expected) => expect(texts(line)).toEqual(expected));
});

describe('csvColumnColors', () => {
  const coloured = (view: EditorView) =>
    [...view.contentDOM.querySelectorAll('[class*="csv-col-"]')].map((e) => `${e.className}:${e.textContent}`);

  it.each([
    ['semicolon rows', 'a;b;c\n1;2;3', ['csv-col-0:a', 'csv-col-1:b', 'csv-col-2:c', 'csv-col-0:1', 'csv-col-1:2', 'csv-col-2:3']],
    ['an empty last field and an empty line get no colour', 'x,\n\ny', ['csv-col-0:x', 'csv-col-0:y']],
    ['the eleventh column wraps round', 'a,b,c,d,e,f,g,h,i,j,k', [...'abcdefghij'].map((c, i) => `csv-col-${i}:${c}`).concat('csv-col-0:k')],
  ])('%s', (_name, doc, expected) => expect(coloured(csvView(doc))).toEqual(expected));

  it('guesses the delimiter again when an edit changes the sample', () => {
    const view = csvView('a;b');
    view.dispatch({ changes: { from: 0, to: 3, insert: 'a,b' } });
    expect(coloured(view)).toEqual(['csv-col-0:a', 'csv-col-1:b']);
  });
});

describe('csvHeaderTooltip', () => {
  const tooltipAt = (doc: string, pos: number) => {
    const tooltip = csvHeaderTooltipAt(csvView(doc).state, pos);
    return tooltip && { range: [tooltip.pos, tooltip.end], dom: tooltip.create(views[0]).dom as HTMLElement };
  };

  it('finds the header line after blank lines and drops a byte-order mark and quotes', () => {
    const state = EditorState.create({ doc: '\n \n\uFEFF"i""d";name\n1;2', extensions: csvHeaderField });
    expect(state.field(csvHeaderField)).toEqual({ delimiter: ';', headers: ['i"d', 'name'], headerLineNumber: 3 });
    expect(EditorState.create({ doc: ' \n\t', extensions: csvHeaderField }).field(csvHeaderField)).toBeNull();
  });

  it.each([
    ['the second field under id,name', 'id,name\n1,bob', 10, [10, 13], 'Col 2: name', ['Col 2: ', 'name']],
    ['a blank header', 'id,\n1,bob', 6, [6, 9], 'Col 2', ['Col 2']],
    ['the field start counts', 'id,name\n1,bob', 8, [8, 9], 'Col 1: id', ['Col 1: ', 'id']],
  ])('%s', (_name, doc, pos, range, text, spans) => {
    const shown = tooltipAt(doc, pos)!;
    expect(shown.range).toEqual(range);
    expect(shown.dom.className).toBe('cm-csv-header-tooltip');
    expect(shown.dom.textContent).toBe(text);
    expect([...shown.dom.children].map((s) => s.textContent)).toEqual(spans);
  });

  it.each([
    ['on the header line', 'id,name\n1,bob', 4],
    ['past the end of a field (a trailing empty field)', 'id,name\n1,', 10],
    ['for an empty text', '', 0],
  ])('shows nothing %s', (_name, doc, pos) => expect(tooltipAt(doc, pos)).toBeNull());

  it.each([
    ['a named column', 'id,name\n1,bob', 10, true, 'name', 'success', 'Copied column name to clipboard'],
    ['a blank header', 'id,\n1,bob', 6, true, 'Col 2', 'success', 'Copied column name to clipboard'],
    ['a refused clipboard', 'id,name\n1,bob', 10, false, 'name', 'error', 'Failed to copy column name'],
  ] as const)('a click copies %s', async (_name, doc, pos, allowed, copied, kind, message) => {
    const writeText = vi.fn(() => (allowed ? Promise.resolve() : Promise.reject(new Error('denied'))));
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    const shown = vi.spyOn(toast, kind).mockReturnValue('t');
    tooltipAt(doc, pos)!.dom.click();
    await vi.waitFor(() => expect(shown).toHaveBeenCalledWith(message));
    expect(writeText).toHaveBeenCalledWith(copied);
  });
});
