// The CSV table's arithmetic: names, sizes, the row window and the virtual scroll. No component state here.

export interface CsvSnapshot {
  headers: string[];
  rowCount: number;
  delimiter: string;
  errors: unknown[];
  version: number;
  liveMirrorEnabled: boolean;
}

export interface CsvRowsPage {
  start: number;
  rows: string[][];
  version: number;
}

/** A replacement of [from, to) of the editor's text (its positions: UTF-16 units, a line break one). */
export interface CsvTextChange {
  from: number;
  to: number;
  insert: string;
}

export interface CsvMutationResult {
  snapshot: CsvSnapshot;
  applied: boolean;
  /** The whole text, only when the editor may not hold the text before this answer. */
  mirrorText: string | null;
  mirrorUserEvent: string | null;
  /** Otherwise the change of the text the editor got from the answer before. */
  mirrorChange?: CsvTextChange | null;
}

/** The page of rows after a one-cell edit (or a header edit) as the core applies it, at `version`; undefined
 *  for any other edit, or a cell outside the page, whose rows are fetched again. */
export function pageAfterEdit(page: CsvRowsPage, mutation: Record<string, unknown>, version: number): CsvRowsPage | undefined {
  if (mutation.type === 'edit-header') return { ...page, version };
  if (mutation.type !== 'edit-cell' && mutation.type !== 'clear-cell') return undefined;
  const row = mutation.rowIndex as number;
  const col = mutation.colIndex as number;
  const cells = row >= page.start ? page.rows[row - page.start] : undefined;
  if (!cells) return undefined;
  // The core pads a short row with empty cells up to the edited one.
  const edited = [...cells];
  while (edited.length <= col) edited.push('');
  edited[col] = mutation.type === 'edit-cell' ? String(mutation.newValue) : '';
  const rows = [...page.rows];
  rows[row - page.start] = edited;
  return { start: page.start, rows, version };
}

export interface TableInfo {
  rows: number;
  cols: number;
  delimiter: string;
  errors: unknown[];
  liveMirrorEnabled: boolean;
}

export const emptySnapshot = (): CsvSnapshot => ({
  headers: [],
  rowCount: 0,
  delimiter: ',',
  errors: [],
  version: 0,
  liveMirrorEnabled: false,
});

export const emptyTableInfo = (): TableInfo => ({ rows: 0, cols: 0, delimiter: ',', errors: [], liveMirrorEnabled: false });

const delimiterNames: Record<string, string> = {
  ',': 'Comma',
  '\t': 'Tab',
  ';': 'Semicolon',
  '|': 'Pipe',
  ':': 'Colon',
  '~': 'Tilde',
};

export const delimiterName = (delimiter: string): string => delimiterNames[delimiter] ?? delimiter;

export function tableInfoOf(snapshot: CsvSnapshot): TableInfo {
  return {
    rows: snapshot.rowCount,
    cols: snapshot.headers.length,
    delimiter: delimiterName(snapshot.delimiter),
    errors: snapshot.errors,
    liveMirrorEnabled: snapshot.liveMirrorEnabled,
  };
}

/** The status bar's parse-error text; empty without errors. */
export const parseErrorText = (count: number): string =>
  count > 0 ? `⚠ ${count} parse error${count > 1 ? 's' : ''}` : '';

/** The parse loader's sub-message: "2.4M rows…", "12K rows…", "950 rows…". */
export function parseProgressText(parsedRows: number): string {
  if (parsedRows >= 1_000_000) return `${(parsedRows / 1_000_000).toFixed(1)}M rows…`;
  if (parsedRows >= 1_000) return `${Math.round(parsedRows / 1_000)}K rows…`;
  return `${parsedRows} rows…`;
}

export const rowCountText = (rows: number): string => `${rows.toLocaleString()} rows`;

export interface TableSizes {
  cellFont: number;
  headerFont: number;
  indexFont: number;
  rowHeight: number;
  headerHeight: number;
  overlayFont: number;
  indexWidth: number;
}

export function tableSizes(fontSize: number, rowCount: number): TableSizes {
  const scale = (x: number) => Math.max(8, Math.round((fontSize * x) / 14));
  const cellFont = scale(13);
  const headerFont = scale(12);
  return {
    cellFont,
    headerFont,
    indexFont: scale(11),
    rowHeight: Math.max(32, Math.ceil(cellFont * 1.5 + 12)),
    headerHeight: Math.max(34, Math.ceil(headerFont * 1.5 + 16)),
    overlayFont: Math.max(10, scale(11)),
    indexWidth: Math.max(50, 24 + 8 * String(Math.max(0, rowCount)).length),
  };
}

export interface TableColumn {
  id: string;
  label: string;
}

export const DEFAULT_COLUMN_WIDTH = 150;
export const MIN_COLUMN_WIDTH = 60;

export function buildColumns(headers: string[]): TableColumn[] {
  return headers.map((h, i) => ({ id: `col_${i}`, label: h === '' ? `Column ${i + 1}` : h }));
}

export const ROW_MARGIN = 80;

/** The rows to ask for around the visible ones; null when the table has nothing to show. */
export function rowWindow(
  rowCount: number,
  headerCount: number,
  visible: { first: number; last: number } | null,
): { start: number; end: number } | null {
  if (rowCount === 0 || headerCount === 0) return null;
  if (!visible) return { start: 0, end: Math.min(rowCount - 1, ROW_MARGIN) };
  return {
    start: Math.max(0, visible.first - ROW_MARGIN),
    end: Math.min(rowCount - 1, visible.last + ROW_MARGIN),
  };
}

export function pageCovers(page: CsvRowsPage, version: number, start: number, end: number): boolean {
  return page.version === version && page.start <= start && page.start + page.rows.length - 1 >= end;
}

export const OVERSCAN = 20;
export const MAX_RENDERED_ROWS = 200;
export const MAX_SCROLL_HEIGHT = 30_000_000;

export interface VirtualRows {
  /** Height of the scrolling content. */
  totalHeight: number;
  first: number;
  /** Last rendered row, inclusive; first > last when nothing is rendered. */
  last: number;
  /** The first and last rows actually in the viewport (without overscan). */
  visibleFirst: number;
  visibleLast: number;
  /** Top of a row inside the scrolling content. */
  top(row: number): number;
}

/** The rendered rows for a scroll position. Beyond the height cap, the scroll position maps to rows
 *  proportionally, so a table of any length stays scrollable end to end. */
export function virtualRows(
  rowCount: number,
  rowHeight: number,
  scrollTop: number,
  viewportHeight: number,
  windowHeight: number,
): VirtualRows {
  const viewport = Math.max(0, Math.min(viewportHeight, windowHeight * 3));
  const natural = rowCount * rowHeight;
  const totalHeight = Math.min(natural, MAX_SCROLL_HEIGHT);
  const maxScroll = Math.max(0, totalHeight - viewport);
  const naturalMax = Math.max(0, natural - viewport);
  const ratio = maxScroll > 0 && natural > totalHeight ? naturalMax / maxScroll : 1;
  const virtualTop = Math.min(Math.max(0, scrollTop), maxScroll) * ratio;
  const shift = virtualTop - Math.min(Math.max(0, scrollTop), maxScroll);
  if (rowCount === 0) {
    return { totalHeight: 0, first: 0, last: -1, visibleFirst: 0, visibleLast: -1, top: () => 0 };
  }
  const visibleFirst = Math.min(rowCount - 1, Math.floor(virtualTop / rowHeight));
  const visibleLast = Math.min(rowCount - 1, Math.max(visibleFirst, Math.ceil((virtualTop + viewport) / rowHeight) - 1));
  const first = Math.max(0, visibleFirst - OVERSCAN);
  const last = Math.min(rowCount - 1, visibleLast + OVERSCAN, first + MAX_RENDERED_ROWS - 1);
  return { totalHeight, first, last, visibleFirst, visibleLast, top: (row) => row * rowHeight - shift };
}

/** The scroll position that brings a row into view, or undefined when it already is. */
export function scrollToShow(
  row: number,
  rowCount: number,
  rowHeight: number,
  scrollTop: number,
  viewportHeight: number,
): number | undefined {
  const natural = rowCount * rowHeight;
  const totalHeight = Math.min(natural, MAX_SCROLL_HEIGHT);
  const maxScroll = Math.max(0, totalHeight - viewportHeight);
  const naturalMax = Math.max(0, natural - viewportHeight);
  const ratio = maxScroll > 0 && natural > totalHeight ? naturalMax / maxScroll : 1;
  const virtualTop = scrollTop * ratio;
  const top = row * rowHeight;
  if (top < virtualTop) return top / ratio;
  if (top + rowHeight > virtualTop + viewportHeight) return (top + rowHeight - viewportHeight) / ratio;
  return undefined;
}

/** One table change at a time, in order; a failed action is logged and the queue goes on. */
export class ActionQueue {
  #tail: Promise<unknown> = Promise.resolve();
  #pending = 0;
  #disposed = false;

  run<T>(action: () => Promise<T>): Promise<T | undefined> {
    this.#pending++;
    const result = this.#tail.then(async () => {
      if (this.#disposed) return undefined;
      try {
        return await action();
      } catch (error) {
        console.error('Failed to apply CSV table action', error);
        return undefined;
      } finally {
        this.#pending--;
      }
    });
    this.#tail = result;
    return result;
  }

  get pending(): number {
    return this.#pending;
  }

  /** Resolves once the queue is empty, including actions added while waiting. */
  async waitForPendingActions(): Promise<void> {
    while (this.#pending > 0) await this.#tail;
  }

  dispose(): void {
    this.#disposed = true;
  }
}

export interface CellPos {
  rowIndex: number;
  colIndex: number;
}

export interface SelectionBlock {
  startRow: number;
  endRow: number;
  startCol: number;
  endCol: number;
}

export function blockOf(a: CellPos, b: CellPos): SelectionBlock {
  return {
    startRow: Math.min(a.rowIndex, b.rowIndex),
    endRow: Math.max(a.rowIndex, b.rowIndex),
    startCol: Math.min(a.colIndex, b.colIndex),
    endCol: Math.max(a.colIndex, b.colIndex),
  };
}

export function isRowSelection(block: SelectionBlock | undefined, focus: CellPos | undefined, rows: number, cols: number): boolean {
  if (!block || cols === 0) return false;
  const allCols = block.startCol === 0 && block.endCol >= cols - 1;
  const allRows = block.startRow <= 0 && block.endRow >= rows - 1;
  return allCols && (!allRows || (focus !== undefined && focus.rowIndex !== -1));
}

export function isColumnSelection(block: SelectionBlock | undefined, focus: CellPos | undefined, rows: number, cols: number): boolean {
  if (!block || cols === 0) return false;
  const allCols = block.startCol === 0 && block.endCol >= cols - 1;
  const allRows = block.startRow <= 0 && block.endRow >= rows - 1;
  return allRows && (!allCols || (focus !== undefined && focus.rowIndex === -1));
}

/** The focus after a navigation key; undefined for keys that do not move. Tab wraps across rows. */
export function navigate(
  key: string,
  focus: CellPos,
  rows: number,
  cols: number,
  mod: boolean,
  shift: boolean,
): CellPos | undefined {
  const clampRow = (r: number) => Math.max(-1, Math.min(rows - 1, r));
  const { rowIndex: r, colIndex: c } = focus;
  switch (key) {
    case 'ArrowUp':
      return { rowIndex: clampRow(r - 1), colIndex: c };
    case 'ArrowDown':
      return { rowIndex: clampRow(r + 1), colIndex: c };
    case 'ArrowLeft':
      return { rowIndex: r, colIndex: Math.max(0, c - 1) };
    case 'ArrowRight':
      return { rowIndex: r, colIndex: Math.min(cols - 1, c + 1) };
    case 'Tab':
      if (shift) {
        if (c > 0) return { rowIndex: r, colIndex: c - 1 };
        return r > -1 ? { rowIndex: r - 1, colIndex: cols - 1 } : focus;
      }
      if (c < cols - 1) return { rowIndex: r, colIndex: c + 1 };
      return r < rows - 1 ? { rowIndex: r + 1, colIndex: 0 } : focus;
    case 'Home':
      return mod ? { rowIndex: rows > 0 ? 0 : -1, colIndex: 0 } : { rowIndex: r, colIndex: 0 };
    case 'End':
      return mod ? { rowIndex: rows - 1, colIndex: cols - 1 } : { rowIndex: r, colIndex: cols - 1 };
    case 'PageUp':
      return { rowIndex: clampRow(r - 20), colIndex: c };
    case 'PageDown':
      return { rowIndex: clampRow(r + 20), colIndex: c };
  }
  return undefined;
}
