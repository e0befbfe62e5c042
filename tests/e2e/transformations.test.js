// Transformations in the real window: the palette opens with its keys and the wand, filters by text, runs on the
// selection and on the whole document with the result on disk after a save or an autosave, reports message
// answers at their level, and shows a long run's progress with a Cancel that leaves the text as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { Key } from 'selenium-webdriver';
import { launchReady, stopLaunch, waitFor, cleanedUpAfterAll, mainData } from './lib/harness.js';
import { readVellum, vellums } from './lib/notes.js';
import { clickWhereItLands, press, withShotOnFailure } from './lib/window.js';

const { launches, profiles, newProfile } = cleanedUpAfterAll();

const editorLines = (driver) =>
  driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent)');
const statusCounts = (driver) =>
  driver.executeScript('return document.querySelector("[data-testid=status-counts]")?.textContent.trim() ?? null');
const toasts = (driver) => driver.executeScript(
  'return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => ({ type: t.dataset.type, text: t.textContent.trim() }))');
const paletteOpen = (driver) =>
  driver.executeScript('return !!document.querySelector("[role=dialog][data-testid=transformations-palette]")');
const paletteItems = (driver) => driver.executeScript(
  'return [...document.querySelectorAll("[data-testid=transformations-palette] [data-transformation-id]")].map((e) => e.dataset.transformationId)');
const editorFocused = (driver) => driver.executeScript('return !!document.activeElement?.closest(".cm-content")');
const loaderShown = (driver) => driver.executeScript(`const o = document.querySelector('[data-testid=loader-overlay]');
  return o && { message: o.querySelector('[data-testid=loader-message]')?.textContent.trim(), progress: Number(o.dataset.progress),
    cancel: o.querySelector('[data-testid=loader-cancel]')?.textContent.trim() ?? null };`);

async function openPalette(driver, keys) {
  await press(driver, ...keys);
  await waitFor('the palette with its search field focused', () => driver.executeScript(
    'return document.activeElement?.dataset.testid === "transformations-search"'));
}

// Filters the palette and waits until `ids` lead the list (the filter is fuzzy: weaker matches may follow).
async function filterTo(driver, search, ids) {
  await driver.actions().sendKeys(search).perform();
  await waitFor(`the items ${ids.join(', ')} for "${search}"`, async () => {
    const items = await paletteItems(driver);
    if (items.length > 0 && ids.every((id, i) => items[i] === id)) return true;
    throw new Error(`listed: ${items.join(', ')}`);
  });
}

async function toastShown(driver, type, text, timeout = 10000) {
  await waitFor(`the ${type} toast "${text}"`, async () => {
    const shown = await toasts(driver);
    if (shown.some((t) => t.type === type && t.text === text)) return true;
    throw new Error(`toasts: ${JSON.stringify(shown)}`);
  }, { timeout });
}

async function openLocal(profile, file) {
  const app = await launchReady(profile, launches, { args: [file] });
  await waitFor('the local file open', async () => (await mainData(app.driver)).documentPath === file, { timeout: 20000 });
  return app;
}

test('the palette runs on the selection and on the whole document; the saved file holds the result', { timeout: 120000 }, async () => {
  const profile = newProfile('transform-local');
  const file = profile.localFile('links.txt', 'visit https://a.b today\n10\n255\n10\n');
  const app = await openLocal(profile, file);
  const { driver } = app;
  await withShotOnFailure(driver, 'transform-local', async () => {
    await driver.findElement({ css: '.cm-content' }).click();
    await press(driver, Key.CONTROL, Key.HOME);
    await press(driver, Key.SHIFT, Key.END);

    await openPalette(driver, [Key.CONTROL, 'k']);
    await filterTo(driver, 'defang', ['security.url-defang']);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor('the selection defanged', async () =>
      (await editorLines(driver)).join('\n') === 'visit hXXps[://]a[.]b today\n10\n255\n10\n');
    await toastShown(driver, 'success', 'Defanged URLs.');
    assert.equal(await paletteOpen(driver), false, 'choosing closes the palette');
    await waitFor('the editor focused again', () => editorFocused(driver));

    // No selection: remove-duplicate-lines works on the whole document.
    await press(driver, Key.CONTROL, Key.END);
    await openPalette(driver, [Key.CONTROL, Key.SHIFT, 'p']);
    await filterTo(driver, 'duplicate', ['text.remove-duplicate-lines']);
    await driver.actions().sendKeys(Key.ENTER).perform();
    const deduplicated = 'visit hXXps[://]a[.]b today\n10\n255\n';
    await waitFor('the duplicate line removed', async () => (await editorLines(driver)).join('\n') === deduplicated);
    await toastShown(driver, 'success', 'Removed 1 duplicate line.');

    // One undo step each way.
    await press(driver, Key.CONTROL, 'z');
    await waitFor('one undo restores the text before the run', async () =>
      (await editorLines(driver)).join('\n') === 'visit hXXps[://]a[.]b today\n10\n255\n10\n');
    await press(driver, Key.CONTROL, Key.SHIFT, 'z');
    await waitFor('redo applies it again', async () => (await editorLines(driver)).join('\n') === deduplicated);

    await press(driver, Key.CONTROL, 's');
    await waitFor('the result saved byte for byte', () => readFileSync(file, 'utf8') === deduplicated, { timeout: 15000 });
    await waitFor('the document clean', async () => (await mainData(driver)).dirty === 'false');
  });
  await stopLaunch(app, launches);
});

test('the wand opens the palette; a count answers with an info toast, a conversion reaches the vellum on disk', { timeout: 120000 }, async () => {
  const profile = newProfile('transform-vellum');
  const app = await launchReady(profile, launches);
  const { driver } = app;
  await withShotOnFailure(driver, 'transform-vellum', async () => {
    await driver.findElement({ css: '.cm-content' }).click();
    await driver.actions().sendKeys('255', Key.ENTER, '16').perform();
    const name = await waitFor('the typed text as a vellum', () => {
      const names = vellums(profile);
      return names.length === 1 && readVellum(profile, names[0]) === '255\n16' && names[0];
    }, { timeout: 15000 });
    await waitFor('the page to adopt the vellum', async () => (await mainData(driver)).documentPath.endsWith(name));

    const wand = 'button[aria-label="Transformations"]';
    await clickWhereItLands(driver, wand);
    await waitFor('the palette', () => paletteOpen(driver));
    await filterTo(driver, 'count words', ['stats.count-words']);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await toastShown(driver, 'info', '2 words');
    assert.deepEqual(await editorLines(driver), ['255', '16'], 'a count leaves the text alone');

    await clickWhereItLands(driver, wand);
    await waitFor('the palette', () => paletteOpen(driver));
    await driver.actions().sendKeys('hex').perform();
    await waitFor('the hex conversions listed', async () => (await paletteItems(driver)).includes('convert.decimal-to-hex'));
    await driver.findElement({ css: '[data-transformation-id="convert.decimal-to-hex"]' }).click();
    await toastShown(driver, 'success', 'Converted decimal to hex.');
    await waitFor('the converted vellum on disk', () => readVellum(profile, name) === 'FF\n10', { timeout: 15000 });

    await driver.findElement({ css: '.cm-content' }).click();
    await press(driver, Key.CONTROL, 'z');
    await waitFor('the undone conversion on disk', () => readVellum(profile, name) === '255\n16', { timeout: 15000 });
  });
  await stopLaunch(app, launches);
});

test('a long run shows its progress and can be cancelled; the text stays and the next run works', { timeout: 180000 }, async () => {
  const profile = newProfile('transform-cancel');
  const lineCount = 1_000_000;
  const lines = [];
  for (let i = 0; i < lineCount; i++) lines.push(`line ${String(i).padStart(8, '0')} of a long document`);
  const content = lines.join('\n') + '\n';
  const file = profile.localFile('long.txt', content);
  const app = await openLocal(profile, file);
  const { driver } = app;
  await withShotOnFailure(driver, 'transform-cancel', async () => {
    const counts = `Length ${content.length}, Lines ${lineCount + 1}`;
    await waitFor('the long document loaded', async () => (await statusCounts(driver)) === counts && !(await loaderShown(driver)),
      { timeout: 60000 });
    await driver.findElement({ css: '.cm-content' }).click();

    await openPalette(driver, [Key.CONTROL, 'k']);
    await filterTo(driver, 'duplicate', ['text.remove-duplicate-lines']);
    await driver.actions().sendKeys(Key.ENTER).perform();
    const shown = await waitFor('the loader with the run and its Cancel button', loaderShown.bind(null, driver), { interval: 20 });
    assert.equal(shown.message, 'Remove Duplicate Lines…');
    assert.ok(shown.progress >= 0 && shown.progress <= 100, `a determinate progress: ${shown.progress}`);
    assert.equal(shown.cancel, 'Cancel');

    await driver.findElement({ css: '[data-testid=loader-cancel]' }).click();
    const cancelling = await loaderShown(driver);
    if (cancelling) assert.equal(cancelling.cancel, 'Cancelling…');
    await waitFor('the loader gone', async () => !(await loaderShown(driver)), { timeout: 60000 });
    assert.deepEqual(await toasts(driver), [], 'a cancelled run shows nothing');
    assert.equal(await statusCounts(driver), counts, 'the text is as it was');
    assert.equal((await mainData(driver)).dirty, 'false');

    // The palette runs again at once.
    await openPalette(driver, [Key.CONTROL, 'k']);
    await filterTo(driver, 'count lines', ['stats.count-lines']);
    await driver.actions().sendKeys(Key.ENTER).perform();
    // The whole text travels to the core again: give it the time a loaded machine needs.
    await toastShown(driver, 'info', `${lineCount} lines`, 90000);
  });
  assert.equal(readFileSync(file, 'utf8'), content, 'the file on disk is untouched');
  await stopLaunch(app, launches);
});
