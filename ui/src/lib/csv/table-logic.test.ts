import { describe, expect, it, vi } from 'vitest';
import {
  ActionQueue,
  MAX_RENDERED_ROWS,
  MAX_SCROLL_HEIGHT,
  buildColumns,
  delimiterName,
  isColumnSelection,
  isRowSelection,
  navigate,
  pageAfterEdit,
  pageCovers,
  parseErrorText,
  parseProgressText,
  rowWindow,
  scrollToShow,
  tableSizes,
  virtualRows,
} from './table-logic';

describe('names and texts', () => {
  it.each([
    [',', 'Comma'],
    ['\t', 'Tab'],
    [';', 'Semicolon'],
    ['|', 'Pipe'],
    [':', 'Colon'],
    ['~', 'Tilde'],
    ['^', '^'],
  ])('delimiter %j reads %s', (d, name) => expect(delimiterName(d)).toBe(name));

  it.each([
    [2_350_000, '2.4M rows…'],
    [1_000_000, '1.0M rows…'],
    [12_400, '12K rows…'],
    [999, '999 rows…'],
    [0, '0 rows…'],
  ])('parse progress for %d rows reads %s', (n, text) => expect(parseProgressText(n)).toBe(text));

  it('counts parse errors with a plural from two', () => {
    expect([0, 1, 2].map(parseErrorText)).toEqual(['', '⚠ 1 parse error', '⚠ 2 parse errors']);
  });

  it('labels empty headers by their one-based number', () => {
    expect(buildColumns(['a', '', 'c'])).toEqual([
      { id: 'col_0', label: 'a' },
      { id: 'col_1', label: 'Column 2' },
      { id: 'col_2', label: 'c' },
    ]);
  });

  it('scales the sizes with the font and widens the number column with the digits', () => {
    expect(tableSizes(14, 5)).toMatchObject({ cellFont: 13, headerFont: 12, indexFont: 11, rowHeight: 32, headerHeight: 34, indexWidth: 50 });
    expect(tableSizes(28, 1_234_567)).toMatchObject({ cellFont: 26, rowHeight: 51, headerHeight: 52, indexWidth: 80 });
    expect(tableSizes(4, 0).cellFont).toBe(8);
  });
});

describe('rows on demand', () => {
  it('asks for the visible rows plus a margin, clamped to the table', () => {
    expect(rowWindow(0, 3, null)).toBeNull();
    expect(rowWindow(10, 0, null)).toBeNull();
    expect(rowWindow(1000, 3, null)).toEqual({ start: 0, end: 80 });
    expect(rowWindow(1000, 3, { first: 500, last: 520 })).toEqual({ start: 420, end: 600 });
    expect(rowWindow(550, 3, { first: 500, last: 520 })).toEqual({ start: 420, end: 549 });
  });

  it('reuses a cached page only at the same version and when it covers the window', () => {
    const page = { start: 100, rows: Array.from({ length: 50 }, () => ['x']), version: 3 };
    expect(pageCovers(page, 3, 100, 149)).toBe(true);
    expect(pageCovers(page, 3, 100, 150)).toBe(false);
    expect(pageCovers(page, 4, 110, 120)).toBe(false);
  });

  it('renders the visible rows with overscan, never more than the cap', () => {
    const v = virtualRows(1000, 32, 3200, 640, 800);
    expect([v.visibleFirst, v.visibleLast, v.first, v.last]).toEqual([100, 119, 80, 139]);
    expect(v.top(100)).toBe(3200);
    const tall = virtualRows(1000, 32, 0, 100_000, 100_000);
    expect(tall.last - tall.first + 1).toBe(MAX_RENDERED_ROWS);
    expect(virtualRows(0, 32, 0, 600, 800)).toMatchObject({ totalHeight: 0, first: 0, last: -1 });
  });

  it('maps the scroll of a very long table proportionally, reaching its last row', () => {
    const rows = 5_000_000;
    const atEnd = virtualRows(rows, 32, MAX_SCROLL_HEIGHT - 600, 600, 800);
    expect(atEnd.totalHeight).toBe(MAX_SCROLL_HEIGHT);
    expect(atEnd.visibleLast).toBe(rows - 1);
    // The rendered rows sit inside the viewport of the capped content.
    expect(atEnd.top(atEnd.visibleLast) + 32).toBeCloseTo(MAX_SCROLL_HEIGHT, 0);
    const middle = virtualRows(rows, 32, (MAX_SCROLL_HEIGHT - 600) / 2, 600, 800);
    expect(Math.abs(middle.visibleFirst - rows / 2)).toBeLessThan(20);
    // Bringing a far row into view and reading the rows there again finds it.
    const top = scrollToShow(4_000_000, rows, 32, 0, 600)!;
    const there = virtualRows(rows, 32, top, 600, 800);
    expect(there.visibleFirst <= 4_000_000 && there.visibleLast >= 4_000_000).toBe(true);
    expect(scrollToShow(5, rows, 32, 0, 600)).toBeUndefined();
  });
});

describe('a page after an edit', () => {
  const page = { start: 10, rows: [['a', 'b'], ['c']], version: 4 };
  it.each([
    ['edit-cell', { type: 'edit-cell', rowIndex: 10, colIndex: 1, newValue: 'x' }, [['a', 'x'], ['c']]],
    ['edit-cell past a short row', { type: 'edit-cell', rowIndex: 11, colIndex: 2, newValue: 'y' }, [['a', 'b'], ['c', '', 'y']]],
    ['clear-cell', { type: 'clear-cell', rowIndex: 10, colIndex: 0 }, [['', 'b'], ['c']]],
    ['edit-header', { type: 'edit-header', colIndex: 0, newValue: 'h' }, [['a', 'b'], ['c']]],
  ])('%s is applied as the core applies it', (_, mutation, rows) => {
    expect(pageAfterEdit(page, mutation, 5)).toEqual({ start: 10, rows, version: 5 });
    expect(page.rows).toEqual([['a', 'b'], ['c']]);
  });
  it.each([
    ['a row before the page', { type: 'edit-cell', rowIndex: 9, colIndex: 0, newValue: 'x' }],
    ['a row after the page', { type: 'edit-cell', rowIndex: 12, colIndex: 0, newValue: 'x' }],
    ['another kind', { type: 'delete-rows', start: 10, end: 10 }],
  ])('%s leaves the page to be fetched', (_, mutation) => expect(pageAfterEdit(page, mutation, 5)).toBeUndefined());
});

describe('selection and keys', () => {
  it('tells whole-row from whole-column selections', () => {
    const rows = 10;
    const cols = 3;
    const row = { startRow: 2, endRow: 4, startCol: 0, endCol: 2 };
    const col = { startRow: 0, endRow: 9, startCol: 1, endCol: 1 };
    const all = { startRow: 0, endRow: 9, startCol: 0, endCol: 2 };
    expect(isRowSelection(row, { rowIndex: 2, colIndex: 0 }, rows, cols)).toBe(true);
    expect(isColumnSelection(row, { rowIndex: 2, colIndex: 0 }, rows, cols)).toBe(false);
    expect(isColumnSelection(col, { rowIndex: -1, colIndex: 1 }, rows, cols)).toBe(true);
    expect(isRowSelection(col, { rowIndex: -1, colIndex: 1 }, rows, cols)).toBe(false);
    // Everything selected: the focus decides.
    expect(isRowSelection(all, { rowIndex: 0, colIndex: 0 }, rows, cols)).toBe(true);
    expect(isColumnSelection(all, { rowIndex: -1, colIndex: 0 }, rows, cols)).toBe(true);
    expect(isRowSelection(all, { rowIndex: -1, colIndex: 0 }, rows, cols)).toBe(false);
  });

  it.each([
    ['ArrowUp', { rowIndex: 0, colIndex: 1 }, false, false, { rowIndex: -1, colIndex: 1 }],
    ['ArrowUp', { rowIndex: -1, colIndex: 1 }, false, false, { rowIndex: -1, colIndex: 1 }],
    ['ArrowDown', { rowIndex: 9, colIndex: 1 }, false, false, { rowIndex: 9, colIndex: 1 }],
    ['Tab', { rowIndex: 3, colIndex: 2 }, false, false, { rowIndex: 4, colIndex: 0 }],
    ['Tab', { rowIndex: 3, colIndex: 0 }, false, true, { rowIndex: 2, colIndex: 2 }],
    ['Home', { rowIndex: 3, colIndex: 2 }, true, false, { rowIndex: 0, colIndex: 0 }],
    ['End', { rowIndex: 3, colIndex: 0 }, true, false, { rowIndex: 9, colIndex: 2 }],
    ['End', { rowIndex: 3, colIndex: 0 }, false, false, { rowIndex: 3, colIndex: 2 }],
    ['PageDown', { rowIndex: 3, colIndex: 0 }, false, false, { rowIndex: 9, colIndex: 0 }],
    ['PageUp', { rowIndex: 25, colIndex: 0 }, false, false, { rowIndex: 5, colIndex: 0 }],
  ])('%s from %j (mod %s, shift %s) goes to %j', (key, from, mod, shift, to) => {
    expect(navigate(key, from, key === 'PageUp' ? 30 : 10, 3, mod, shift)).toEqual(to);
  });
});

describe('ActionQueue', () => {
  it('runs one action at a time in order, goes on after a failure, and waits for late additions', async () => {
    const queue = new ActionQueue();
    const log: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    const first = queue.run(async () => {
      log.push('first start');
      await gate;
      log.push('first end');
      return 1;
    });
    const failed = queue.run(async () => {
      throw new Error('refused');
    });
    const waited = queue.waitForPendingActions().then(() => log.push('idle'));
    queue.run(async () => {
      log.push('third');
    });
    await Promise.resolve();
    expect(log).toEqual(['first start']);
    release();
    expect(await first).toBe(1);
    expect(await failed).toBeUndefined();
    await waited;
    expect(log).toEqual(['first start', 'first end', 'third', 'idle']);
    expect(error.mock.calls[0][0]).toBe('Failed to apply CSV table action');
    error.mockRestore();
  });
});
