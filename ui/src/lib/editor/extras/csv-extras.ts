// CSV documents in the text editor: each column in its own colour, and a tooltip naming the column under
// the pointer after the header line.
import { StateField, type EditorState, type Extension, type Range } from '@codemirror/state';
import {
  Decoration,
  EditorView,
  ViewPlugin,
  hoverTooltip,
  type DecorationSet,
  type Tooltip,
  type ViewUpdate,
} from '@codemirror/view';
import { toast } from '$lib/toast';

export const CSV_SAMPLE_LENGTH = 5_000;
const COLUMN_CLASSES = 10;
const DELIMITERS = [',', '\t', ';', '|'];

export interface FieldRange {
  from: number;
  to: number;
}

export interface CsvHeaderInfo {
  delimiter: string;
  headers: string[];
  headerLineNumber: number;
}

/** The candidate seen most often; an earlier candidate wins a tie, so a sample without any gives ",". */
export function guessCsvDelimiter(sample: string): string {
  let best = DELIMITERS[0];
  let bestCount = -1;
  for (const candidate of DELIMITERS) {
    const count = sample.split(candidate).length - 1;
    if (count > bestCount) {
      best = candidate;
      bestCount = count;
    }
  }
  return best;
}

export function splitCsvFields(line: string, delimiter: string): FieldRange[] {
  const fields: FieldRange[] = [];
  let pos = 0;
  while (pos <= line.length) {
    if (line[pos] === '"') {
      let end = pos + 1;
      for (;;) {
        const quote = line.indexOf('"', end);
        if (quote < 0) {
          end = line.length;
          break;
        }
        if (line[quote + 1] === '"') {
          end = quote + 2;
          continue;
        }
        end = quote + 1;
        break;
      }
      fields.push({ from: pos, to: end });
      // Text after a closing quote that is not a delimiter belongs to no field.
      if (line.startsWith(delimiter, end)) pos = end + delimiter.length;
      else break;
    } else {
      const next = line.indexOf(delimiter, pos);
      if (next < 0) {
        fields.push({ from: pos, to: line.length });
        break;
      }
      fields.push({ from: pos, to: next });
      pos = next + delimiter.length;
    }
  }
  return fields;
}

function unquote(field: string): string {
  if (field.length >= 2 && field.startsWith('"') && field.endsWith('"')) return field.slice(1, -1).replaceAll('""', '"');
  return field;
}

export function csvHeaderInfoOf(state: EditorState): CsvHeaderInfo | null {
  const sample = state.doc.sliceString(0, CSV_SAMPLE_LENGTH);
  if (state.doc.length === 0 || sample.trim() === '') return null;
  const delimiter = guessCsvDelimiter(sample);
  for (let number = 1; number <= state.doc.lines; number++) {
    const text = state.doc.line(number).text;
    if (text.trim() === '') continue;
    const headers = splitCsvFields(text, delimiter).map((f, i) => {
      const field = text.slice(f.from, f.to);
      return unquote(i === 0 ? field.replace(/^\uFEFF/, '') : field);
    });
    return { delimiter, headers, headerLineNumber: number };
  }
  return null;
}

export const csvHeaderField = StateField.define<CsvHeaderInfo | null>({
  create: csvHeaderInfoOf,
  update: (info, tr) => (tr.docChanged ? csvHeaderInfoOf(tr.state) : info),
});

function rangesKey(view: EditorView): string {
  return view.visibleRanges.map((r) => `${r.from}-${r.to}`).join(',');
}

const columnMarks = Array.from({ length: COLUMN_CLASSES }, (_, i) => Decoration.mark({ class: `csv-col-${i}` }));

const columnColourPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    sample: string;
    delimiter: string;
    ranges: string;
    constructor(view: EditorView) {
      this.sample = view.state.doc.sliceString(0, CSV_SAMPLE_LENGTH);
      this.delimiter = guessCsvDelimiter(this.sample);
      this.ranges = rangesKey(view);
      this.decorations = this.build(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged) {
        const sample = update.state.doc.sliceString(0, CSV_SAMPLE_LENGTH);
        if (sample !== this.sample) {
          this.sample = sample;
          this.delimiter = guessCsvDelimiter(sample);
        }
      } else if (!update.viewportChanged || rangesKey(update.view) === this.ranges) {
        return;
      }
      this.ranges = rangesKey(update.view);
      this.decorations = this.build(update.view);
    }
    build(view: EditorView): DecorationSet {
      const marks: Range<Decoration>[] = [];
      const doc = view.state.doc;
      for (const { from, to } of view.visibleRanges) {
        for (let pos = from; pos <= to; ) {
          const line = doc.lineAt(pos);
          if (line.length > 0) {
            splitCsvFields(line.text, this.delimiter).forEach((field, column) => {
              if (field.to > field.from) {
                marks.push(columnMarks[column % COLUMN_CLASSES].range(line.from + field.from, line.from + field.to));
              }
            });
          }
          pos = line.to + 1;
        }
      }
      return Decoration.set(marks, true);
    }
  },
  { decorations: (p) => p.decorations },
);

const COLUMN_COLOURS: Array<[string, string]> = [
  ['#7a5200', '#e6b840'],
  ['#0b6b7a', '#3ecece'],
  ['#1e6b40', '#80d860'],
  ['#1a4080', '#7ca8e8'],
  ['#9b2400', '#f08060'],
  ['#6a2e8c', '#c48ae8'],
  ['#7a4c00', '#f0a840'],
  ['#9e2070', '#e070c0'],
  ['#106655', '#48daa0'],
  ['#8a1f48', '#f07898'],
];

// The marks wrap the syntax highlighting's spans, so the colour must win over theirs.
const columnTheme = EditorView.baseTheme(
  Object.fromEntries(
    COLUMN_COLOURS.flatMap(([light, dark], i) => [
      [`&light .csv-col-${i}, &light .csv-col-${i} *`, { color: `${light} !important` }],
      [`&dark .csv-col-${i}, &dark .csv-col-${i} *`, { color: `${dark} !important` }],
    ]),
  ),
);

export function csvColumnColors(): Extension {
  return [columnColourPlugin, columnTheme];
}

/** The copied text of a column: its header's name, or "Col N" when the header is blank. */
export function copyColumnName(text: string): Promise<void> {
  return navigator.clipboard.writeText(text).then(
    () => void toast.success('Copied column name to clipboard'),
    () => void toast.error('Failed to copy column name'),
  );
}

export function csvHeaderTooltipAt(state: EditorState, pos: number): Tooltip | null {
  const info = state.field(csvHeaderField, false);
  if (!info) return null;
  const line = state.doc.lineAt(pos);
  if (line.number === info.headerLineNumber) return null;
  const offset = pos - line.from;
  const fields = splitCsvFields(line.text, info.delimiter);
  const column = fields.findIndex((f) => offset >= f.from && offset < f.to);
  if (column < 0) return null;
  const field = fields[column];
  const number = column + 1;
  const name = (info.headers[column] ?? '').trim();
  return {
    pos: line.from + field.from,
    end: line.from + field.to,
    above: true,
    create: () => {
      const dom = document.createElement('div');
      dom.className = 'cm-csv-header-tooltip';
      const prefix = document.createElement('span');
      prefix.className = 'cm-csv-col-prefix';
      prefix.textContent = name ? `Col ${number}: ` : `Col ${number}`;
      dom.appendChild(prefix);
      if (name) {
        const label = document.createElement('span');
        label.className = 'cm-csv-col-name';
        label.textContent = name;
        dom.appendChild(label);
      }
      dom.addEventListener('click', () => void copyColumnName(name || `Col ${number}`));
      return { dom };
    },
  };
}

export function csvHeaderTooltip(): Extension {
  return [
    csvHeaderField,
    hoverTooltip((view, pos) => csvHeaderTooltipAt(view.state, pos)),
    EditorView.baseTheme({
      '.cm-csv-header-tooltip': { padding: '2px 6px', cursor: 'pointer', whiteSpace: 'nowrap' },
      '.cm-csv-col-prefix': { opacity: '0.7' },
      '.cm-csv-col-name': { fontWeight: '600' },
    }),
  ];
}

export function csvExtras(): Extension {
  return [csvColumnColors(), csvHeaderTooltip()];
}
