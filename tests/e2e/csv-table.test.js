// The CSV table in the real window: a CSV file opens as a table, a cell is edited from the keyboard, undo and redo
// reach the table, and going back to text brings the table's text into the editor, which a save writes to disk.
// A table too large to mirror live brings its text back as one undo step of the editor.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { stopLaunch, waitFor, cleanedUpAfterAll, mainData } from './lib/harness.js';
import { cellBecomes, clickButton, editorText, launchOnCsv, openTable, tableData } from './lib/csv-table.js';
import { press, withShotOnFailure } from './lib/window.js';

const { launches, profiles, newProfile } = cleanedUpAfterAll();

const statusText = (driver, id) =>
  driver.executeScript(`return document.querySelector('[data-testid=${id}]')?.textContent.trim() ?? null`);

async function backToText(driver, expected) {
  await clickButton(driver, 'Plain CSV');
  await waitFor('the editor back with the table text', async () => {
    if (await tableData(driver)) return false;
    const text = await editorText(driver);
    if (text === expected) return true;
    throw new Error(`editor holds ${JSON.stringify(text)}`);
  }, { timeout: 30000 });
}

test('a CSV file edited in the table: undo and redo from the keys, back to text, saved byte for byte', { timeout: 120000 }, async () => {
  const profile = newProfile('csv-table-small');
  const file = profile.localFile('fruit.csv', 'name,qty\napple,1\npear,2\n');
  const app = await launchOnCsv(profile, launches, file);
  const { driver } = app;
  await withShotOnFailure(driver, 'csv-table-small', async () => {
    await openTable(driver, 2);
    // Showing the file as a table changes nothing: the document is modified only by the first table edit.
    assert.equal((await mainData(driver)).dirty, 'false');
    assert.equal(await statusText(driver, 'status-csv-figures'), '2 rows × 2 cols');
    assert.equal(await statusText(driver, 'status-csv-delimiter'), 'Delimiter: Comma');
    assert.equal(await statusText(driver, 'status-counts'), null, 'the text counts give way to the table figures');
    await cellBecomes(driver, 1, 0, 'pear');

    // A printable key opens the cell editor with that key; Enter commits.
    await press(driver, Key.ARROW_DOWN);
    await driver.actions().sendKeys('plum').perform();
    await waitFor('the cell editor open', () => driver.executeScript('return document.activeElement?.classList.contains("csv-edit-input")'));
    await press(driver, Key.ENTER);
    await cellBecomes(driver, 1, 0, 'plum');
    await waitFor('the document counted as modified', async () => (await mainData(driver)).dirty === 'true');

    await press(driver, Key.CONTROL, 'z');
    await cellBecomes(driver, 1, 0, 'pear');
    await press(driver, Key.CONTROL, Key.SHIFT, 'z');
    await cellBecomes(driver, 1, 0, 'plum');
    await press(driver, Key.CONTROL, 'z');
    await cellBecomes(driver, 1, 0, 'pear');
    await press(driver, Key.CONTROL, 'y');
    await cellBecomes(driver, 1, 0, 'plum');

    // Saving while the table is shown writes the table's text, with the file's final line break.
    await press(driver, Key.CONTROL, 's');
    await waitFor('the table saved', () => readFileSync(file, 'utf8') === 'name,qty\napple,1\nplum,2\n', { timeout: 15000 });

    // The header row is reached with ArrowUp from the first row, and edited in place.
    await press(driver, Key.ARROW_UP);
    await press(driver, Key.ARROW_UP);
    await press(driver, Key.ARROW_RIGHT);
    await press(driver, Key.F2);
    await waitFor('the header editor open', () => driver.executeScript('return document.activeElement?.classList.contains("csv-edit-input")'));
    await driver.actions().sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE).perform();
    await driver.actions().sendKeys('count').perform();
    await press(driver, Key.TAB);
    await waitFor('the header renamed', () => driver.executeScript(
      'return document.querySelector(".csv-header-cell[data-col=\\"1\\"]")?.textContent.trim() === "count"'));

    await backToText(driver, 'name,count\napple,1\nplum,2\n');
    await press(driver, Key.CONTROL, 's');
    await waitFor('the text saved byte for byte', () => readFileSync(file, 'utf8') === 'name,count\napple,1\nplum,2\n', { timeout: 15000 });
    await waitFor('the document clean', async () => (await mainData(driver)).dirty === 'false');
  });
  await stopLaunch(app, launches);
});

test('a table above the live-mirror limit brings its text back as one undo step', { timeout: 180000 }, async () => {
  const profile = newProfile('csv-table-large');
  const rows = 120_000;
  const lines = ['id;label'];
  for (let i = 0; i < rows; i++) lines.push(`${i};row ${i}`);
  const original = lines.join('\n') + '\n';
  const file = profile.localFile('large.csv', original);
  const app = await launchOnCsv(profile, launches, file);
  const { driver } = app;
  await withShotOnFailure(driver, 'csv-table-large', async () => {
    await openTable(driver, rows);
    assert.equal(await statusText(driver, 'status-csv-delimiter'), 'Delimiter: Semicolon');
    // Rows arrive on demand: only a window of them is in the page.
    const rendered = await driver.executeScript('return document.querySelectorAll("[data-csv-table] .csv-row").length');
    assert.ok(rendered > 0 && rendered <= 200, `rendered rows: ${rendered}`);
    await press(driver, Key.CONTROL, Key.END);
    await cellBecomes(driver, rows - 1, 1, `row ${rows - 1}`);
    await press(driver, Key.ENTER);
    await waitFor('the cell editor open', () => driver.executeScript('return document.activeElement?.classList.contains("csv-edit-input")'));
    await driver.actions().sendKeys(' edited').perform();
    await press(driver, Key.ENTER);
    await cellBecomes(driver, rows - 1, 1, `row ${rows - 1} edited`);
    assert.equal(await readFileSync(file, 'utf8'), original, 'nothing written before a save');

    const edited = original.replace(`${rows - 1};row ${rows - 1}\n`, `${rows - 1};row ${rows - 1} edited\n`);
    // Every loader message shown on the way back is recorded as it appears.
    await driver.executeScript(`window.__loaderSeen = [];
      new MutationObserver(() => {
        const m = document.querySelector('[data-testid=loader-overlay] [data-testid=loader-message]')?.textContent.trim();
        if (m && window.__loaderSeen.at(-1) !== m) window.__loaderSeen.push(m);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
    await clickButton(driver, 'Plain CSV');
    await waitFor('the editor back', async () => !(await tableData(driver)) && (await driver.executeScript('return !!document.querySelector(".cm-content")')), { timeout: 60000 });
    assert.equal((await driver.executeScript('return window.__loaderSeen'))[0], 'Preparing CSV text…');
    // The last line is the edited one; the whole flush is one undo step.
    await driver.findElement({ css: '.cm-content' }).click();
    await press(driver, Key.CONTROL, 's');
    await waitFor('the edited table saved', () => readFileSync(file, 'utf8') === edited, { timeout: 30000 });
    await press(driver, Key.CONTROL, 'z');
    await waitFor('one undo restores the text before the table', async () => (await mainData(driver)).dirty === 'true');
    await press(driver, Key.CONTROL, 's');
    await waitFor('the original saved again', () => readFileSync(file, 'utf8') === original, { timeout: 30000 });
    await press(driver, Key.CONTROL, Key.SHIFT, 'z');
    await press(driver, Key.CONTROL, 's');
    await waitFor('redo brings the table text back', () => readFileSync(file, 'utf8') === edited, { timeout: 30000 });
  });
  await stopLaunch(app, launches);
});
