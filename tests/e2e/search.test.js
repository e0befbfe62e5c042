// Searching in the real window: the sidebar's search over the notes folder (ranked names and contents, hits,
// matched lines that open their file at the line) and the editor's find and replace panel with the core's
// match count.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Profile, launchReady, stopLaunch, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { clickWhereItLands, paneSettled, sidebarResultsFor } from './lib/window.js';

const { launches, profiles } = cleanedUpAfterAll();

const launch = (profile) => launchReady(profile, launches);

const stop = (app) => stopLaunch(app, launches);

const byTestId = (driver, id) => driver.findElement({ css: `[data-testid="${id}"]` });
const text = (driver, id) =>
  driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent.trim() ?? null`);
const editorText = (driver) =>
  driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent).join("\\n")');
const press = (driver, ...keys) => {
  const chord = driver.actions();
  for (const k of keys.slice(0, -1)) chord.keyDown(k);
  chord.sendKeys(keys[keys.length - 1]);
  for (const k of keys.slice(0, -1).reverse()) chord.keyUp(k);
  return chord.perform();
};

test('the sidebar search ranks a name hit first, counts hits and opens a matched line at its line', { timeout: 90000 }, async () => {
  const profile = new Profile('search');
  profiles.push(profile);
  const notes = path.join(profile.env.HOME, 'Documents', 'Tarnwick');
  mkdirSync(notes, { recursive: true });
  writeFileSync(path.join(notes, 'report.md'), '# Weekly\nthe report is late\nnothing here\nreport it\n');
  writeFileSync(path.join(notes, 'minutes.txt'), 'we read the report\n');
  writeFileSync(path.join(notes, 'unrelated.txt'), 'nothing to see\n');
  const app = await launch(profile);
  const { driver } = app;

  // Ctrl+P opens the sidebar and puts the focus in its search field.
  await driver.findElement({ css: '.cm-content' }).click();
  await press(driver, Key.CONTROL, 'p');
  await waitFor('the search field focused', () =>
    driver.executeScript('return document.activeElement?.dataset.testid === "sidebar-search-input"'));
  await driver.actions().sendKeys('report').perform();

  const cards = () => driver.executeScript(
    'return [...document.querySelectorAll("[data-testid=sidebar-file-card]")].map((c) => c.dataset.sidebarPath.split("/").pop())');
  await sidebarResultsFor(driver, 'report');
  await waitFor('the ranked results', async () => (await cards()).join() === 'report.md,minutes.txt');
  const card = `[data-testid="sidebar-file-card"][data-sidebar-path$="/report.md"]`;
  assert.equal(await driver.executeScript(`return document.querySelector('${card} [data-testid=file-card-hits]')?.textContent.trim()`), '2 hits');
  assert.deepEqual(
    await driver.executeScript(`return [...document.querySelectorAll('${card} [data-testid=file-card-line]')].map((l) => l.dataset.line)`),
    ['2', '4'],
  );

  // Ctrl+P opened the pane: its lines take a click once it has finished opening.
  await paneSettled(driver);
  await clickWhereItLands(driver, `${card} [data-testid="file-card-line"][data-line="4"]`);
  await waitFor('the file open at its line', async () => (await text(driver, 'status-position'))?.startsWith('Ln 4,'));
  assert.equal(await driver.executeScript('return document.querySelector("main").dataset.documentPath'), path.join(notes, 'report.md'));

  // A regular expression narrows to the line that starts with the word.
  await byTestId(driver, 'sidebar-search-regex').click();
  await byTestId(driver, 'sidebar-search-input').click();
  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys('^we').perform();
  await sidebarResultsFor(driver, '^we');
  await waitFor('the regex result', async () => (await cards()).join() === 'minutes.txt');

  await byTestId(driver, 'sidebar-clear-search').click();
  await waitFor('the search cleared', () => driver.executeScript(
    'return document.querySelector("[data-testid=sidebar-search-input]").value === "" && document.querySelector("[data-testid=sidebar-search-regex]").getAttribute("aria-pressed") === "false"'));
  await stop(app);
});

test('find and replace counts with the core, steps through matches and replaces them all as one edit', { timeout: 90000 }, async () => {
  const profile = new Profile('find');
  profiles.push(profile);
  const app = await launch(profile);
  const { driver } = app;
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().sendKeys('alpha beta alpha gamma alpha').perform();

  // Typed at once after Ctrl+F: every key belongs to the find field, also when the next frame is late.
  await press(driver, Key.CONTROL, 'f');
  await driver.actions().sendKeys('alpha').perform();
  await waitFor('the find panel', async () => (await driver.findElements({ css: '[data-testid=find-replace-panel]' })).length === 1);
  assert.equal(await byTestId(driver, 'find-input').getAttribute('value'), 'alpha');
  await waitFor('the count of three', async () => /^(\d\/3|3\+)$/.test(await text(driver, 'find-match-count')));
  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitFor('a current match', async () => /^[123]\/3$/.test(await text(driver, 'find-match-count')));
  assert.equal(await driver.executeScript('return document.querySelectorAll(".cm-searchMatch").length'), 3);

  await driver.findElement({ css: 'button[aria-label="Toggle replace"]' }).click();
  await byTestId(driver, 'replace-input').click();
  await driver.actions().sendKeys('omega').perform();
  const replaceAll = await byTestId(driver, 'find-replace-all');
  await waitFor('replace all enabled', async () => (await replaceAll.getAttribute('aria-disabled')) !== 'true');
  await replaceAll.click();
  // Says what the editor and both fields held, should the replacement not come.
  await waitFor('every match replaced', async () => {
    const now = await editorText(driver);
    if (now === 'omega beta omega gamma omega') return true;
    const fields = await driver.executeScript(`return ['find-input', 'replace-input'].map((id) => document.querySelector('[data-testid="' + id + '"]')?.value ?? null)`);
    throw new Error(`text ${JSON.stringify(now)}, find and replace fields ${JSON.stringify(fields)}, count ${JSON.stringify(await text(driver, 'find-match-count'))}`);
  });
  await waitFor('no matches left', async () => (await text(driver, 'find-match-count')) === 'No results');

  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the panel closed', async () => (await driver.findElements({ css: '[data-testid=find-replace-panel]' })).length === 0);
  await press(driver, Key.CONTROL, 'z');
  await waitFor('one undo restores the text', async () => (await editorText(driver)) === 'alpha beta alpha gamma alpha');
  await stop(app);
});

const openFind = async (driver) => {
  await press(driver, Key.CONTROL, 'f');
  await waitFor('the find panel', async () => (await driver.findElements({ css: '[data-testid=find-replace-panel]' })).length === 1);
};
const findValue = (driver) => driver.executeScript('return document.querySelector("[data-testid=find-input]")?.value ?? null');
// A probe for the panel's count that says what the panel and the editor showed when it fails.
const countIs = (driver, pattern) => async () => {
  const shown = await text(driver, 'find-match-count');
  if (pattern.test(shown)) return true;
  throw new Error(`count ${JSON.stringify(shown)}, find ${JSON.stringify(await findValue(driver))}, text ${JSON.stringify(await editorText(driver))}`);
};
// A view that stays: the window's first document may still be rebuilt a moment after the launch.
const settledView = (driver) => waitFor('a settled editor view', async () => {
  await driver.executeScript('document.querySelector(".cm-editor").dataset.marker = "settling"');
  await driver.sleep(300);
  return driver.executeScript('return document.querySelector(".cm-editor").dataset.marker === "settling"');
});

test('the find panel counts regular expressions and whole words as the editor highlights them, and shows a regex error', { timeout: 90000 }, async () => {
  const profile = new Profile('find-modes');
  profiles.push(profile);
  const app = await launch(profile);
  const { driver } = app;
  await settledView(driver);
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.executeScript('window.__editorBeforeAdoption = document.querySelector(".cm-editor")');
  await driver.actions().sendKeys('мир миры мир cat concat cats').perform();
  // The typing becomes a vellum and the editor is rebuilt; the panel opens on the settled editor.
  await waitFor('the editor rebuilt for the vellum', () =>
    driver.executeScript('return document.querySelector(".cm-editor") !== window.__editorBeforeAdoption'));
  await driver.findElement({ css: '.cm-content' }).click();
  await openFind(driver);
  await byTestId(driver, 'find-input').click();
  await driver.actions().sendKeys('c.t').perform();
  await waitFor('no literal match', async () => (await text(driver, 'find-match-count')) === 'No results');

  await byTestId(driver, 'find-opt-regex').click();
  await waitFor('three regex matches', countIs(driver, /^\d\/3$/));
  assert.equal(await driver.executeScript('return document.querySelectorAll(".cm-searchMatch").length'), 3);
  await byTestId(driver, 'find-opt-word').click();
  await waitFor('one whole word', countIs(driver, /^\d\/1$/));
  assert.equal(await driver.executeScript('return document.querySelectorAll(".cm-searchMatch").length'), 1);

  // Whole words of any script, with the same count as the highlights.
  await byTestId(driver, 'find-input').click();
  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys('\\w{3}').perform();
  await waitFor('three three-letter words', countIs(driver, /^\d\/3$/));
  assert.equal(await driver.executeScript('return document.querySelectorAll(".cm-searchMatch").length'), 3);

  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys('(').perform();
  await waitFor('the regex error', async () => (await text(driver, 'find-match-count')) === 'Regex error');
  assert.equal(await driver.executeScript('return document.querySelectorAll(".cm-searchMatch").length'), 0);
  // A pattern the page accepts but the core cannot compile: the error comes back from the core.
  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys('cat').perform();
  await waitFor('one whole word again', countIs(driver, /^\d\/1$/));
  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys('c(?=a)').perform();
  await waitFor('the core\'s regex error', async () => (await text(driver, 'find-match-count')) === 'Regex error');
  await stop(app);
});
