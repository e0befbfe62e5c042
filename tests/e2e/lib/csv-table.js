// Looking at and driving the CSV table view: its data attributes, its cells, the mode buttons and the editor
// text the table flows back into.
import { launchReady, mainData, waitFor } from './harness.js';

export const tableData = (driver) =>
  driver.executeScript('const t = document.querySelector("[data-csv-table]"); return t && { ...t.dataset };');

export const cellText = (driver, row, col) =>
  driver.executeScript(
    `return document.querySelector('[data-csv-table] .csv-cell[data-row="${row}"][data-col="${col}"]')?.textContent.trim() ?? null`);

// "row,col" of the focused cell, or null.
export const focusedCell = (driver) => driver.executeScript(
  'const f = document.querySelector("[data-csv-table] .csv-cell.focused"); return f ? `${f.dataset.row},${f.dataset.col}` : null');

// The editor's rendered lines (all of a small document).
export const editorText = (driver) =>
  driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent).join("\\n")');

export async function cellBecomes(driver, row, col, text, { timeout = 10000 } = {}) {
  await waitFor(`cell ${row},${col} reading "${text}"`, async () => {
    const shown = await cellText(driver, row, col);
    if (shown === text) return true;
    throw new Error(`shows ${JSON.stringify(shown)}`);
  }, { timeout });
}

// A title-bar button by its label, once it is enabled (a disabled one stays clickable to show its tooltip).
export async function clickButton(driver, label, { timeout = 10000 } = {}) {
  const button = await driver.findElement({ css: `button[aria-label="${label}"]` });
  await waitFor(`"${label}" enabled`, async () => (await button.getAttribute('aria-disabled')) !== 'true', { timeout });
  await button.click();
}

// "Table View", then the built table with the grid focused on its first cell.
export async function openTable(driver, rows, { timeout = 30000 } = {}) {
  await clickButton(driver, 'Table View', { timeout });
  await waitFor('the table built', async () => {
    const t = await tableData(driver);
    return t?.ready === 'true' && t.rows === String(rows);
  }, { timeout, interval: 100 });
  await waitFor('the grid focused on the first cell', () => driver.executeScript(
    'return document.activeElement?.getAttribute("role") === "grid" && !!document.querySelector(".csv-cell.focused[data-row=\\"0\\"][data-col=\\"0\\"]")'));
}

// "Plain CSV", then the editor back in place of the table.
export async function leaveTable(driver, { timeout = 30000 } = {}) {
  await clickButton(driver, 'Plain CSV');
  await waitFor('the editor back', async () => !(await tableData(driver)) &&
    (await driver.executeScript('return !!document.querySelector(".cm-content")')), { timeout });
}

// The program started on a CSV file, once the file is open in the editor as CSV.
export async function launchOnCsv(profile, launches, file, { timeout = 20000 } = {}) {
  const app = await launchReady(profile, launches, { args: [file] });
  await waitFor('the CSV file open', async () => {
    const m = await mainData(app.driver);
    return m.documentPath === file && m.language === 'csv';
  }, { timeout });
  return app;
}
