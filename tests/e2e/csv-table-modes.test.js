// The CSV table beside the rest of the page in the real window: a vellum shown as a table mirrors each edit and
// its undo into the editor text without building the table again, and has the table's text autosaved; while
// the table is shown, go to line and the transformations palette are refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { cleanedUpAfterAll, run, stopLaunch, windowOf, waitFor } from './lib/harness.js';
import { cellBecomes, editorText, launchOnCsv, leaveTable, openTable, tableData } from './lib/csv-table.js';
import { notesDir } from './lib/notes.js';
import { withShotOnFailure } from './lib/window.js';
import { typeKeys } from './lib/x-keyboard.js';

const { launches, newProfile } = cleanedUpAfterAll();

const dialogs = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');
const toasts = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim())');

async function launchOn(profile, file) {
  const app = await launchOnCsv(profile, launches, file);
  return { app, driver: app.driver, xid: await windowOf(app) };
}

// Keys from the X keyboard, into the window's focused element.
async function xKey(xid, key) {
  await run('xdotool', ['windowactivate', '--sync', xid]);
  await run('xdotool', ['key', key]);
}

test('a vellum edited in the table: the edit and its undo reach the editor text, the table is never rebuilt, its text is autosaved', { timeout: 100000 }, async () => {
  const profile = newProfile('csv-table-vellum');
  mkdirSync(notesDir(profile), { recursive: true });
  const file = path.join(notesDir(profile), 'fruit.csv');
  writeFileSync(file, 'name,qty\napple,1\npear,2\n');
  const { app, driver, xid } = await launchOn(profile, file);
  await withShotOnFailure(driver, 'csv-table-vellum', async () => {
    // Every command the page sends from now on, by name.
    await driver.executeScript(`window.__commands = []; const original = window.fetch;
      window.fetch = (url, init) => { window.__commands.push(decodeURIComponent(String(url).replace('ipc://localhost/', ''))); return original(url, init); };
      window.__refreshed = false;
      new MutationObserver(() => { if (document.querySelector('.csv-refreshing')) window.__refreshed = true; })
        .observe(document.body, { subtree: true, childList: true });`);
    const commands = () => driver.executeScript('return window.__commands');
    await openTable(driver, 2);
    assert.equal(await tableData(driver).then((t) => t.version), '1');

    await xKey(xid, 'Down');
    await typeKeys('plum', 30);
    await waitFor('the typed text in the cell editor', () => driver.executeScript('return document.activeElement?.value === "plum"'));
    await xKey(xid, 'Return');
    await cellBecomes(driver, 1, 0, 'plum');
    // The mirrored text counts as an edit of the vellum; the core writes the table's text without a Save.
    await waitFor('the edited table autosaved', () => readFileSync(file, 'utf8') === 'name,qty\napple,1\nplum,2\n', { timeout: 15000 });

    await xKey(xid, 'ctrl+z');
    await cellBecomes(driver, 1, 0, 'pear');
    await waitFor('the undone table autosaved', () => readFileSync(file, 'utf8') === 'name,qty\napple,1\npear,2\n', { timeout: 15000 });
    // The mirrors left the table's history alone: redo and undo still reach it.
    await xKey(xid, 'ctrl+shift+z');
    await cellBecomes(driver, 1, 0, 'plum');
    await xKey(xid, 'ctrl+z');
    await cellBecomes(driver, 1, 0, 'pear');
    await waitFor('the table at rest on disk', () => readFileSync(file, 'utf8') === 'name,qty\napple,1\npear,2\n', { timeout: 15000 });
    const sent = await commands();
    assert.deepEqual(sent.filter((c) => c === 'csv_initialize'), ['csv_initialize'], 'the table was built once');
    assert.ok(sent.includes('autosave_notify_changed'), sent.join(', '));
    assert.equal(await driver.executeScript('return window.__refreshed'), false, 'no refresh from text');

    // Back in the editor, its history holds the mirrored steps: the edit, then its undo.
    await leaveTable(driver);
    assert.equal(await editorText(driver), 'name,qty\napple,1\npear,2\n');
    await driver.findElement({ css: '.cm-content' }).click();
    await xKey(xid, 'ctrl+z');
    await waitFor('the editor text with the edit', async () => (await editorText(driver)) === 'name,qty\napple,1\nplum,2\n');
    await xKey(xid, 'ctrl+shift+z');
    await waitFor('the editor text without the edit', async () => (await editorText(driver)) === 'name,qty\napple,1\npear,2\n');
  });
  await stopLaunch(app, launches);
});

test('while the table is shown, go to line and the transformations palette are refused', { timeout: 90000 }, async () => {
  const profile = newProfile('csv-table-refusals');
  const file = profile.localFile('fruit.csv', 'name,qty\napple,1\npear,2\n');
  const { app, driver, xid } = await launchOn(profile, file);
  await withShotOnFailure(driver, 'csv-table-refusals', async () => {
    // Keys the page has seen: a refusal counts only once its key has arrived.
    await driver.executeScript(`window.__keys = [];
      addEventListener('keydown', (e) => window.__keys.push((e.ctrlKey ? 'ctrl+' : '') + (e.shiftKey ? 'shift+' : '') + e.key.toLowerCase()), true);`);
    const seenKey = async (key) => {
      await waitFor(`the page to see ${key}`, () => driver.executeScript('return window.__keys.includes(arguments[0])', key));
      // Two frames for anything the key opened to appear.
      await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
      await driver.executeScript('window.__keys = []');
    };
    const keys = [['ctrl+g', 'go-to-line'], ['ctrl+k', 'transformations-palette'], ['ctrl+shift+p', 'transformations-palette']];

    await openTable(driver, 2);
    const wand = await driver.findElement({ css: 'button[aria-label="Transformations"]' });
    assert.equal(await wand.getAttribute('aria-disabled'), 'true');
    assert.equal(await wand.getAttribute('aria-description'), 'Not available in CSV table mode');
    for (const [key] of keys) {
      await xKey(xid, key);
      await seenKey(key);
      assert.equal(await dialogs(driver), '', `${key} opened nothing`);
    }
    await wand.click();
    assert.equal(await dialogs(driver), '', 'the disabled button opened nothing');
    assert.deepEqual(await toasts(driver), [], 'refused without a message');
    assert.equal((await tableData(driver))?.ready, 'true', 'the table is still shown');

    // The same keys in the text editor open what they name.
    await leaveTable(driver);
    await driver.findElement({ css: '.cm-content' }).click();
    for (const [key, dialog] of keys) {
      await xKey(xid, key);
      await waitFor(`${key} opening ${dialog}`, async () => (await dialogs(driver)) === dialog);
      await xKey(xid, 'Escape');
      await waitFor(`${dialog} closed`, async () => (await dialogs(driver)) === '');
      await driver.findElement({ css: '.cm-content' }).click();
    }
  });
  await stopLaunch(app, launches);
});
