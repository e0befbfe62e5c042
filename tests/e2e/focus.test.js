// Where the keys go in the real window: to the editor at start (also with the sidebar restored open), back to
// it after the sidebar closes or a search result opens, and out of the sidebar's search by Escape. Also the
// sidebar's cards after a save, and search results whose match lies far into a line or a name.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, statSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { call, launchReady, run, stopLaunch, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { clickWhereItLands, paneSettled, press, screenshot, sidebarResultsFor, withShotOnFailure } from './lib/window.js';
import { notesDir, readVellum, vellums } from './lib/notes.js';
import { startTyping, typeKeys } from './lib/x-keyboard.js';

const { launches, profiles, newProfile } = cleanedUpAfterAll();

const launch = (profile) => launchReady(profile, launches);
const stop = (app) => stopLaunch(app, launches);
const vellumHolding = (profile, text) =>
  vellums(profile).find((n) => readVellum(profile, n) === text);
const documentPath = (driver) => driver.executeScript('return document.querySelector("main")?.dataset.documentPath ?? ""');
const focusIn = (driver) => driver.executeScript(`const e = document.activeElement;
  if (!e || e === document.body) return 'nothing';
  if (e.closest('.cm-editor')) return 'editor';
  return e.dataset.testid || e.getAttribute('aria-label') || e.tagName;`);
const card = (name) => `[data-testid="sidebar-file-card"][data-sidebar-path$="/${name}"]`;

test('keys go to the editor at start, with the sidebar restored open, after Ctrl+B closes it and after a result opens', { timeout: 150000 }, async () => {
  const profile = newProfile('focus');
  let app = await launch(profile);
  let { driver } = app;
  await withShotOnFailure(driver, 'focus-start', async () => {
    await waitFor('the editor focused at start', async () => (await focusIn(driver)) === 'editor');
    // No click first: the typed text becomes a vellum on disk.
    await driver.actions().sendKeys('first words').perform();
    await waitFor('the typed text saved', () => vellumHolding(profile, 'first words'), { timeout: 15000 });
    const set = await call(driver, 'set_app_setting', { key: 'sidebar_open', value: 'true' });
    assert.equal(set.status, 200, JSON.stringify(set));
  });
  await stop(app);

  app = await launch(profile);
  driver = app.driver;
  await withShotOnFailure(driver, 'focus-restored-open', async () => {
    await paneSettled(driver, true);
    await waitFor('the editor focused with the sidebar open', async () => (await focusIn(driver)) === 'editor');
    await driver.actions().sendKeys('second').perform();
    await waitFor('the second text saved', () => vellumHolding(profile, 'second'), { timeout: 15000 });
    assert.equal(await driver.findElement({ css: '[data-testid=sidebar-search-input]' }).getAttribute('value'), '');

    // Ctrl+P puts the focus in the search; Ctrl+B closing the pane hands it back.
    await press(driver, Key.CONTROL, 'p');
    await waitFor('the search focused', async () => (await focusIn(driver)) === 'sidebar-search-input');
    await press(driver, Key.CONTROL, 'b');
    await paneSettled(driver, false);
    await waitFor('the editor focused after closing', async () => (await focusIn(driver)) === 'editor');

    // Escape empties the search, a second Escape leaves it for the editor.
    await press(driver, Key.CONTROL, 'p');
    await paneSettled(driver, true);
    await waitFor('the search focused again', async () => (await focusIn(driver)) === 'sidebar-search-input');
    await driver.actions().sendKeys('words').perform();
    const first = vellumHolding(profile, 'first words');
    await waitFor('the result', async () => (await driver.findElements({ css: card(first) })).length === 1);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor('the search emptied', async () =>
      (await driver.findElement({ css: '[data-testid=sidebar-search-input]' }).getAttribute('value')) === '' &&
      (await focusIn(driver)) === 'sidebar-search-input');
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor('the editor focused after Escape', async () => (await focusIn(driver)) === 'editor');

    // A click on a result opens it and typing goes on in it. The query is typed at once after Mod+P: the keys
    // belong to the search, none to the document.
    await press(driver, Key.CONTROL, 'p');
    await driver.actions().sendKeys('words').perform();
    assert.equal(await driver.findElement({ css: '[data-testid=sidebar-search-input]' }).getAttribute('value'), 'words');
    await clickWhereItLands(driver, `${card(first)} [data-testid="file-card-name"]`);
    await waitFor('the result open', async () => (await documentPath(driver)).endsWith(`/${first}`));
    await waitFor('the editor focused after opening', async () => (await focusIn(driver)) === 'editor');
    await press(driver, Key.CONTROL, Key.END);
    await driver.actions().sendKeys('!').perform();
    await waitFor('the key written into the opened file', () =>
      readVellum(profile, first) === 'first words!', { timeout: 15000 });
    assert.ok(vellumHolding(profile, 'second'), 'the other vellum kept its text');
  });
  await stop(app);
});

test('a save of a file opened from its card refreshes the card: size and time', { timeout: 90000 }, async () => {
  const profile = newProfile('focus-card');
  mkdirSync(notesDir(profile), { recursive: true });
  const file = path.join(notesDir(profile), 'old.txt');
  writeFileSync(file, 'abc');
  const fiveMinutesAgo = new Date(Date.now() - 5 * 60 * 1000);
  utimesSync(file, fiveMinutesAgo, fiveMinutesAgo);
  const app = await launch(profile);
  const { driver } = app;
  await withShotOnFailure(driver, 'focus-card', async () => {
    await press(driver, Key.CONTROL, 'b');
    await paneSettled(driver, true);
    const cardText = () => driver.executeScript(`return document.querySelector(arguments[0])?.textContent ?? ''`, card('old.txt'));
    await waitFor('the card with its size and age', async () => /3 B/.test(await cardText()) && /5 min ago/.test(await cardText()));
    await clickWhereItLands(driver, `${card('old.txt')} [data-testid="file-card-name"]`);
    await waitFor('the file open', async () => (await documentPath(driver)).endsWith('/old.txt'));
    // Saved again in UTF-16: the file grows, and it was written just now.
    await driver.findElement({ css: '[data-testid=status-encoding]' }).click();
    const select = await driver.findElement({ css: 'select[aria-label="Character encoding"]' });
    await select.findElement({ xpath: './/option[normalize-space()="UTF-16 LE"]' }).click();
    await driver.findElement({ xpath: '//button[normalize-space()="Save with Encoding"]' }).click();
    await waitFor('the file in UTF-16', () => statSync(file).size >= 6, { timeout: 15000 });
    const bytes = statSync(file).size;
    await waitFor(`the card showing ${bytes} B, just now`, async () => {
      const now = await cardText();
      return now.includes(`${bytes} B`) && now.includes('Just now') && now;
    }, { timeout: 15000 });
  });
  await stop(app);
});

test('search results show the part of a long line and of a long name that holds the match', { timeout: 90000 }, async () => {
  const profile = newProfile('focus-results');
  mkdirSync(notesDir(profile), { recursive: true });
  const longName = 'quarterly-planning-meeting-notes-with-the-budget.md';
  writeFileSync(path.join(notesDir(profile), longName), 'nothing\n');
  writeFileSync(path.join(notesDir(profile), 'line.txt'), `${'padding words that push it far away '.repeat(4)}budget\n`);
  const app = await launch(profile);
  const { driver } = app;
  await withShotOnFailure(driver, 'focus-results', async () => {
    await press(driver, Key.CONTROL, 'p');
    await paneSettled(driver, true);
    await driver.actions().sendKeys('budget').perform();
    // The marks read below must be those of "budget", not of an earlier prefix with the same two cards.
    await sidebarResultsFor(driver, 'budget');
    await waitFor('both results', async () => (await driver.findElements({ css: '[data-testid=sidebar-file-card]' })).length === 2);
    // Each match is drawn whole (no ellipsis took part of it) and lies inside every box that clips it.
    const clipped = await driver.executeScript(`const ctx = document.createElement('canvas').getContext('2d');
      return [...document.querySelectorAll('[data-testid=search-match]')].map((m) => {
        const r = m.getBoundingClientRect();
        const style = getComputedStyle(m);
        ctx.font = style.fontWeight + ' ' + style.fontSize + ' ' + style.fontFamily;
        let inside = r.width >= ctx.measureText(m.textContent).width - 1;
        for (let box = m.parentElement; box && !box.matches('[data-testid=sidebar-list]'); box = box.parentElement) {
          if (getComputedStyle(box).overflowX === 'visible') continue;
          const b = box.getBoundingClientRect();
          inside &&= r.left >= b.left - 0.5 && r.right <= b.right + 0.5;
        }
        return { text: m.textContent, inside, width: r.width };
      });`);
    assert.ok(clipped.length >= 2, JSON.stringify(clipped));
    await screenshot(driver, 'focus-results');
    for (const m of clipped) assert.ok(m.inside, `the match is in view: ${JSON.stringify(clipped)}`);
  });
  await stop(app);
});

// The first autosave turns new text into a vellum and rebuilds the editor and the find panel above it; keys
// typed through the X keyboard go on landing where the focus was: in the editor, or in the find field.
test('the first autosave under an open find panel leaves the focus where it was, in the editor or in the find field', { timeout: 150000 }, async (t) => {
  const findValue = (driver) => driver.executeScript('return document.querySelector("[data-testid=find-input]")?.value ?? null');
  const firstAutosave = async (profile, driver, text) => {
    const name = await waitFor('the first autosave', () => vellumHolding(profile, text), { timeout: 15000 });
    await waitFor('the page on the vellum', async () => (await documentPath(driver)).endsWith(`/${name}`));
    return name;
  };

  await t.test('typing in the editor', async () => {
    const { profile, app, driver } = await startTyping('focus-find-editor', launches, profiles);
    await withShotOnFailure(driver, 'focus-find-editor', async () => {
      await run('xdotool', ['key', 'ctrl+f']);
      await waitFor('the find field focused', async () => (await focusIn(driver)) === 'find-input');
      await typeKeys('needle', 20);
      // The X keys are still on their way when xdotool returns; the click comes after the last of them.
      await waitFor('the find text typed', async () => (await findValue(driver)) === 'needle');
      await driver.findElement({ css: '.cm-content' }).click();
      await waitFor('the editor focused again', async () => (await focusIn(driver)) === 'editor');
      await typeKeys('first ', 40);
      const name = await firstAutosave(profile, driver, 'first ');
      await typeKeys('second', 40);
      await waitFor('every key in the vellum', () => readVellum(profile, name) === 'first second', { timeout: 15000 });
      assert.equal(await focusIn(driver), 'editor');
      assert.equal(await findValue(driver), 'needle');
    });
    await stop(app);
  });

  await t.test('typing in the find field', async () => {
    const { profile, app, driver } = await startTyping('focus-find-field', launches, profiles);
    await withShotOnFailure(driver, 'focus-find-field', async () => {
      await typeKeys('haystack', 20);
      await run('xdotool', ['key', 'ctrl+f']);
      await waitFor('the find field focused', async () => (await focusIn(driver)) === 'find-input');
      // The autosave waits for 1.5 s without edits.
      assert.deepEqual(vellums(profile), [], 'the find field took the focus before the first autosave');
      await typeKeys('hay', 40);
      await firstAutosave(profile, driver, 'haystack');
      await typeKeys('st', 40);
      await waitFor('every key in the find field', async () => (await findValue(driver)) === 'hayst');
      assert.equal(await focusIn(driver), 'find-input');
      const [name] = vellums(profile);
      assert.equal(readVellum(profile, name), 'haystack');
      // The caret was kept: a key typed now goes on at the end.
      await typeKeys('a', 40);
      await waitFor('the key at the end of the find text', async () => (await findValue(driver)) === 'haysta');
    });
    await stop(app);
  });
});
