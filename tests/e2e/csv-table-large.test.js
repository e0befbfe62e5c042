// A 100 MB CSV file in the real window: it opens as a table behind the parse progress, rows are fetched as the
// grid scrolls to them, a cell is edited and undone and redone from the X keyboard, and the edit reaches the
// editor text when the user leaves the table (the table is too large to mirror its edits live). The time from
// the click on "Table View" to the shown table is printed, not asserted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { closeSync, openSync, statSync, writeSync } from 'node:fs';
import { cleanedUpAfterAll, run, stopLaunch, windowOf, waitFor } from './lib/harness.js';
import { cellBecomes, focusedCell, launchOnCsv, leaveTable, openTable } from './lib/csv-table.js';
import { withShotOnFailure } from './lib/window.js';
import { typeKeys } from './lib/x-keyboard.js';

const { launches, newProfile } = cleanedUpAfterAll();

const HEADER = 'id,name,group,note';
const row = (i) => `${i},name ${i},${i % 1000},a note that pads the row to a realistic width`;
const SIZE = 100 * 1024 * 1024;

// Written in chunks of rows; answers the number of data rows.
function writeLargeCsv(file) {
  const fd = openSync(file, 'w');
  let written = 0;
  let rows = 0;
  try {
    let chunk = [HEADER];
    while (written < SIZE) {
      for (let i = 0; i < 20000; i++) chunk.push(row(rows++));
      const text = chunk.join('\n') + '\n';
      writeSync(fd, text);
      written += Buffer.byteLength(text);
      chunk = [];
    }
  } finally {
    closeSync(fd);
  }
  return rows;
}

const statusCounts = (driver) =>
  driver.executeScript('return document.querySelector("[data-testid=status-counts]")?.textContent ?? ""');
const xKey = (key) => run('xdotool', ['key', key]);

test('a 100 MB CSV opens as a table with progress, scrolls, and its edits undo, redo and reach the editor', { timeout: 260000 }, async () => {
  const profile = newProfile('csv-table-100mb');
  const file = profile.localFile('large.csv', '');
  const rows = writeLargeCsv(file);
  const size = statSync(file).size;
  assert.ok(size >= SIZE, `${size} bytes`);

  const launched = Date.now();
  const app = await launchOnCsv(profile, launches, file, { timeout: 90000 });
  const { driver } = app;
  await withShotOnFailure(driver, 'csv-table-100mb', async () => {
    await waitFor('the whole file in the editor', async () => (await statusCounts(driver)).includes(`Lines ${rows + 2}`),
      { timeout: 60000, interval: 200 });
    console.log(`100 MB CSV: ${Date.now() - launched} ms from the launch to the text in the editor`);

    // Every loader message and sub-message shown on the way to the table, in order.
    await driver.executeScript(`window.__loader = [];
      new MutationObserver(() => {
        const o = document.querySelector('[data-testid=loader-overlay]');
        if (!o) return;
        const seen = [...o.querySelectorAll('div.text-sm, div.text-xs')].map((d) => d.textContent.trim()).join(' | ');
        if (window.__loader.at(-1) !== seen) window.__loader.push(seen);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    const started = Date.now();
    await openTable(driver, rows, { timeout: 120000 });
    console.log(`100 MB CSV (${rows} rows): ${Date.now() - started} ms from "Table View" to the table`);
    const loader = await driver.executeScript('return window.__loader');
    assert.ok(loader.some((l) => l.startsWith('Parsing CSV…')), loader.join('\n'));
    // The core's count of parsed rows, shown while it parses.
    assert.ok(loader.some((l) => /^Parsing CSV… \| \d+(\.\d)?[KM] rows…$/.test(l)), loader.join('\n'));
    assert.equal(await driver.executeScript('return document.querySelector("[data-testid=status-csv-figures]")?.textContent.trim()'),
      `${rows} rows × 4 cols`);
    await cellBecomes(driver, 0, 1, 'name 0');

    // The X keyboard from here on, as the user types.
    const xid = await windowOf(app);
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await xKey('ctrl+End');
    await waitFor('the focus on the last cell', async () => (await focusedCell(driver)) === `${rows - 1},3`);
    // Rows near the end arrive on demand; only a window of them is in the page.
    await cellBecomes(driver, rows - 1, 1, `name ${rows - 1}`);
    await cellBecomes(driver, rows - 7, 1, `name ${rows - 7}`);
    const rendered = await driver.executeScript('return document.querySelectorAll("[data-csv-table] .csv-row").length');
    assert.ok(rendered > 0 && rendered <= 200, `rendered rows: ${rendered}`);

    await xKey('Left');
    await xKey('Left');
    await waitFor('the focus on the last name', async () => (await focusedCell(driver)) === `${rows - 1},1`);
    await xKey('Return');
    await waitFor('the cell editor open', () => driver.executeScript('return document.activeElement?.classList.contains("csv-edit-input")'));
    await typeKeys(' edited', 30);
    await waitFor('the typed text in the cell editor', () => driver.executeScript(
      `return document.activeElement?.value === ${JSON.stringify(`name ${rows - 1} edited`)}`));
    await xKey('Return');
    await cellBecomes(driver, rows - 1, 1, `name ${rows - 1} edited`);

    await xKey('ctrl+z');
    await cellBecomes(driver, rows - 1, 1, `name ${rows - 1}`, { timeout: 60000 });
    await xKey('ctrl+shift+z');
    await cellBecomes(driver, rows - 1, 1, `name ${rows - 1} edited`, { timeout: 60000 });
    assert.equal(statSync(file).size, size, 'nothing written without a save');

    // Leaving the table brings its text into the editor: its last line is the edited row.
    const leaving = Date.now();
    await leaveTable(driver, { timeout: 90000 });
    console.log(`100 MB CSV: ${Date.now() - leaving} ms from "Plain CSV" to the editor`);
    await driver.findElement({ css: '.cm-content' }).click();
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await xKey('ctrl+End');
    const lastLine = `${rows - 1},name ${rows - 1} edited,${(rows - 1) % 1000},a note that pads the row to a realistic width`;
    await waitFor('the edited row at the end of the editor text', async () => {
      const last = await driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].slice(-2).map((l) => l.textContent)');
      if (last[0] === lastLine && last[1] === '') return true;
      throw new Error(`last lines ${JSON.stringify(last)}`);
    }, { timeout: 30000 });
    // The regenerated text keeps the file's final line break: the header, the rows and the empty last line.
    await waitFor('the line count of the table text', async () => (await statusCounts(driver)).includes(`Lines ${rows + 2}`));
    assert.equal(statSync(file).size, size, 'nothing written without a save');
  });
  await stopLaunch(app, launches);
});
