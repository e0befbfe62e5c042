// A table edit in the real window. At 100,000 rows (the most that mirror live into the editor): the time from
// the Enter that commits a typed cell to the first frame with the new value in the table, and to the editor's
// text holding the edit; the same on a table of 100 rows, where the core's part is nil, is the reference: the
// ratio shows what the table's size still costs. At 1,000,000 rows: get_app_info round trips sent while a
// delete-columns runs, which the main loop answers only while no edit blocks it; prints the slowest and its
// ratio to the edit's own time (1 when the edit freezes the window).
// Run inside the end-to-end environment (Xvfb, a session bus), e.g.:
//   cd tests/e2e && dbus-run-session -- env DISPLAY=:N node ../../bench/csv_table_edit_bench.js [rows] [big rows]
// (defaults 100000 and 1000000; 0 skips). TARNWICK_BINARY picks the program as for the end-to-end tests.
import { closeSync, openSync, writeSync } from 'node:fs';
import { Key } from '../tests/e2e/node_modules/selenium-webdriver/index.js';
import { Launch, Profile, waitFor } from '../tests/e2e/lib/harness.js';
import { cellBecomes, focusedCell, openTable } from '../tests/e2e/lib/csv-table.js';

const rows = Number(process.argv[2] ?? 100000);
const bigRows = Number(process.argv[3] ?? 1000000);
const REFERENCE_ROWS = 100;
const EDITS = 20;

function writeCsv(file, n) {
  const fd = openSync(file, 'w');
  try {
    writeSync(fd, 'id,name,group,note\n');
    for (let start = 0; start < n; start += 20000) {
      const chunk = [];
      for (let i = start; i < Math.min(n, start + 20000); i++) chunk.push(`${i},name ${i},${i % 1000},a note of some width é😀\n`);
      writeSync(fd, chunk.join(''));
    }
  } finally {
    closeSync(fd);
  }
}

async function openedTable(profile, name, n) {
  const file = profile.localFile(name, '');
  writeCsv(file, n);
  const app = await Launch.start(profile, { args: [file] });
  await app.driver.manage().setTimeouts({ script: 120000 });
  await waitFor('the CSV file open', () => app.driver.executeScript(
    'const m = document.querySelector("main"); return m?.dataset.documentPath === arguments[0] && m.dataset.language === "csv"', file),
    { timeout: 90000 });
  await openTable(app.driver, n, { timeout: 180000 });
  return app;
}

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
const median = (values) => quantile([...values].sort((a, b) => a - b), 0.5);
const summary = (values) => `median ${median(values).toFixed(1)} ms, max ${Math.max(...values).toFixed(1)} ms`;

// From the committing Enter: the first frame with the cell's new text, and the editor's text version moving on.
const installProbe = (driver) => driver.executeScript(function () {
  const probe = (window.__tableEdits = []);
  window.addEventListener('keydown', (event) => {
    const input = document.activeElement;
    if (event.key !== 'Enter' || !input?.classList.contains('csv-edit-input')) return;
    const start = performance.now();
    const value = input.value;
    const cell = document.querySelector('[data-csv-table] .csv-cell.focused');
    const where = `[data-csv-table] .csv-cell[data-row="${cell.dataset.row}"][data-col="${cell.dataset.col}"]`;
    const main = document.querySelector('main');
    const version = main.dataset.textVersion;
    const sample = { table: null, editor: null };
    const frame = () => {
      const now = performance.now();
      if (sample.table === null && document.querySelector(where)?.textContent.trim() === value) sample.table = now - start;
      if (sample.editor === null && main.dataset.textVersion !== version) sample.editor = now - start;
      if (sample.table !== null && sample.editor !== null) probe.push(sample);
      else if (now - start < 10000) requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }, true);
});

// Cell edits typed from the keyboard, one cell to the right each time.
async function cellEdits(profile, n) {
  const app = await openedTable(profile, `edit-${n}.csv`, n);
  try {
    const { driver } = app;
    await installProbe(driver);
    for (let i = 0; i < EDITS; i++) {
      await driver.actions().sendKeys(Key.ARROW_RIGHT).perform();
      const [row, col] = (await focusedCell(driver)).split(',').map(Number);
      const value = `v${i}`;
      await driver.actions().sendKeys(value).perform();
      await waitFor('the cell editor open', () => driver.executeScript('return document.activeElement?.classList.contains("csv-edit-input")'));
      await driver.actions().sendKeys(Key.ENTER).perform();
      await cellBecomes(driver, row, col, value);
      await waitFor('the edit measured', () => driver.executeScript('return window.__tableEdits.length > arguments[0]', i), { interval: 10 });
      await driver.actions().sendKeys(Key.ARROW_DOWN, Key.HOME).perform();
      await new Promise((resolve) => setTimeout(resolve, 150));
    }
    const samples = await driver.executeScript('return window.__tableEdits');
    // The core's part: csv_mutate's round trip alone (the view does not see these edits).
    const trips = await driver.executeAsyncScript(function (row, done) {
      const call = (args) => fetch('ipc://localhost/csv_mutate', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey },
        body: JSON.stringify(args),
      }).then((r) => r.json());
      (async () => {
        const out = [];
        for (let i = 0; i < 20; i++) {
          const sent = performance.now();
          await call({ mutation: { type: 'edit-cell', rowIndex: row, colIndex: 1, newValue: `w${i}` }, userEvent: 'input.table' });
          out.push(performance.now() - sent);
        }
        return out;
      })().then(done, (e) => done([String(e)]));
    }, Math.floor(n / 2));
    const both = samples.map((s) => Math.max(s.table, s.editor));
    console.log(`cell edit at ${n} rows, ${samples.length} edits, from Enter:`);
    console.log(`  to the painted table: ${summary(samples.map((s) => s.table))}`);
    console.log(`  to the editor's text: ${summary(samples.map((s) => s.editor))}`);
    console.log(`  to both:              ${summary(both)}`);
    console.log(`  csv_mutate round trip alone: ${summary(trips)}`);
    return median(both);
  } finally {
    await app.stop();
  }
}

const profile = new Profile('csv-table-edit-bench');
try {
  if (rows > 0) {
    const reference = await cellEdits(profile, REFERENCE_ROWS);
    const measured = await cellEdits(profile, rows);
    console.log(`ratio (${rows} rows / ${REFERENCE_ROWS} rows, median to both): ${(measured / reference).toFixed(2)}`);
  }
  if (bigRows > 0) {
    const app = await openedTable(profile, 'big.csv', bigRows);
    try {
      const result = await app.driver.executeAsyncScript(function (done) {
        const call = (command, args) => fetch('ipc://localhost/' + command, {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey },
          body: JSON.stringify(args),
        }).then((r) => r.text());
        const trips = [];
        let running = true;
        const started = performance.now();
        const edit = call('csv_mutate', { mutation: { type: 'delete-columns', start: 1, end: 2 }, userEvent: 'delete.table.column' })
          .then(() => { running = false; return performance.now() - started; });
        (async () => {
          await new Promise((resolve) => setTimeout(resolve, 5));  // the edit is on its way first
          while (running) {
            const sent = performance.now();
            await call('get_app_info', {});
            if (running) trips.push(performance.now() - sent);
          }
        })();
        edit.then((editMs) => done({ editMs, trips }), (e) => done({ error: String(e) }));
      });
      if (result.error) throw new Error(result.error);
      const slowest = result.trips.length ? Math.max(...result.trips) : result.editMs;
      console.log(`delete-columns at ${bigRows} rows: ${result.editMs.toFixed(0)} ms; ` +
        `${result.trips.length} get_app_info round trips answered during it` +
        `${result.trips.length ? `, ${summary(result.trips)}` : ''}; slowest / edit: ${(slowest / result.editMs).toFixed(3)}`);
    } finally {
      await app.stop();
    }
  }
} finally {
  profile.remove();
}
