// The sidebar's search in the real window: results ordered by score and then by the sort menu, the date groups
// of the list against the single section of a search, the card menu's reveal, duplicate and unlink on search
// results (checked in the notes folder on disk), and a result opened by the keyboard with its match marked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Profile, launchReady, stopLaunch, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { clickWhereItLands, paneSettled, press, sidebarResultsFor, withShotOnFailure } from './lib/window.js';
import { notesDir, notesFiles, readVellum } from './lib/notes.js';
import { recordDefaultApps } from './lib/desktop.js';

const { launches, profiles } = cleanedUpAfterAll();

function newProfile(name) {
  const profile = new Profile(name);
  profiles.push(profile);
  mkdirSync(notesDir(profile), { recursive: true });
  return profile;
}

const DAY = 24 * 60 * 60 * 1000;
function note(profile, name, text, ageMs) {
  const file = path.join(notesDir(profile), name);
  writeFileSync(file, text);
  const when = new Date(Date.now() - ageMs);
  utimesSync(file, when, when);
  return file;
}

const card = (name) => `[data-testid="sidebar-file-card"][data-sidebar-path$="/${name}"]`;
const documentPath = (driver) => driver.executeScript('return document.querySelector("main")?.dataset.documentPath ?? ""');
// The list as drawn: each section with its heading (none in a search) and its cards' names.
const sections = (driver) => driver.executeScript(`return [...document.querySelectorAll('[data-testid=sidebar-list] section')].map((s) => ({
  key: s.dataset.testid.replace('sidebar-section-', ''),
  heading: s.querySelector(':scope > div:not([role=list]) span')?.textContent.trim() ?? null,
  names: [...s.querySelectorAll('[data-testid=sidebar-file-card]')].map((c) => c.dataset.sidebarPath.split('/').pop()),
}))`);
const names = async (driver) => (await sections(driver)).flatMap((s) => s.names);

async function search(driver, query) {
  await press(driver, Key.CONTROL, 'p');
  await paneSettled(driver, true);
  await waitFor('the search field focused', () =>
    driver.executeScript('return document.activeElement?.dataset.testid === "sidebar-search-input"'));
  await driver.actions().sendKeys(query).perform();
}

// Picks a sort through the sort menu.
async function sortBy(driver, label) {
  await clickWhereItLands(driver, '[data-testid=sidebar-sort]');
  const item = `//*[@role="menuitemradio"][normalize-space()="${label}"]`;
  await waitFor(`the sort entry ${label}`, async () => (await driver.findElements({ xpath: item })).length === 1 &&
    driver.executeScript(`const e = arguments[0]; const r = e.getBoundingClientRect();
      return r.width > 0 && e.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`,
    await driver.findElement({ xpath: item })));
  await driver.findElement({ xpath: item }).click();
  await waitFor(`the sort set to ${label}`, async () =>
    (await driver.findElement({ css: '[data-testid=sidebar-sort]' }).getAttribute('aria-label')) === `Sort library: ${label}`);
}

async function fileMenu(driver, name, item) {
  await clickWhereItLands(driver, `${card(name)} [data-testid="file-options"]`);
  await clickWhereItLands(driver, `[data-testid="file-menu-${item}"]`);
}

test('results rank by score, ties follow the sort menu; the list groups by date, a search is one section', { timeout: 120000 }, async () => {
  const profile = newProfile('sidebar-sorts');
  const longAgo = 1000 * DAY;
  // Names of one length with the word at the start score alike, and so do times this old: the sort decides.
  note(profile, 'kiwi.txt', 'kiwi\n', 60 * 1000);
  note(profile, 'kiwi-a.txt', 'x'.repeat(300), longAgo + 2 * 3600 * 1000);
  note(profile, 'kiwi-b.txt', 'x'.repeat(10), longAgo);
  note(profile, 'kiwi-c.txt', 'x'.repeat(100), longAgo + 3600 * 1000);
  note(profile, 'midweek.txt', 'plain', 3 * DAY);
  const app = await launchReady(profile, launches);
  const { driver } = app;
  await withShotOnFailure(driver, 'sidebar-sorts', async () => {
    await press(driver, Key.CONTROL, 'b');
    await paneSettled(driver, true);
    const expectSections = (what, want) => waitFor(what, async () => {
      const now = await sections(driver);
      return JSON.stringify(now) === JSON.stringify(want) || (() => { throw new Error(JSON.stringify(now)); })();
    });
    // The list as it opens: newest first, under date headings with their counts.
    await expectSections('the list in date groups', [
      { key: 'today', heading: 'Today', names: ['kiwi.txt'] },
      { key: 'this-week', heading: 'This week', names: ['midweek.txt'] },
      { key: 'older', heading: 'Older', names: ['kiwi-b.txt', 'kiwi-c.txt', 'kiwi-a.txt'] },
    ]);
    await sortBy(driver, 'Least recently modified');
    await expectSections('the groups reversed', [
      { key: 'older', heading: 'Older', names: ['kiwi-a.txt', 'kiwi-c.txt', 'kiwi-b.txt'] },
      { key: 'this-week', heading: 'This week', names: ['midweek.txt'] },
      { key: 'today', heading: 'Today', names: ['kiwi.txt'] },
    ]);
    await sortBy(driver, 'Name (A to Z)');
    await expectSections('one section by name', [
      { key: 'all', heading: null, names: ['kiwi-a.txt', 'kiwi-b.txt', 'kiwi-c.txt', 'kiwi.txt', 'midweek.txt'] },
    ]);

    // A search is one section without a heading; the name-and-content hit leads whatever the sort.
    await sortBy(driver, 'Recently modified');
    await search(driver, 'kiwi');
    await sidebarResultsFor(driver, 'kiwi');
    const orders = [
      ['Recently modified', ['kiwi-b.txt', 'kiwi-c.txt', 'kiwi-a.txt']],
      ['Least recently modified', ['kiwi-a.txt', 'kiwi-c.txt', 'kiwi-b.txt']],
      ['Name (A to Z)', ['kiwi-a.txt', 'kiwi-b.txt', 'kiwi-c.txt']],
      ['Name (Z to A)', ['kiwi-c.txt', 'kiwi-b.txt', 'kiwi-a.txt']],
      ['Largest first', ['kiwi-a.txt', 'kiwi-c.txt', 'kiwi-b.txt']],
      ['Smallest first', ['kiwi-b.txt', 'kiwi-c.txt', 'kiwi-a.txt']],
    ];
    for (const [label, ties] of orders) {
      if (label !== 'Recently modified') await sortBy(driver, label);
      await expectSections(`the results under "${label}"`, [{ key: 'all', heading: null, names: ['kiwi.txt', ...ties] }]);
    }
  });
  await stopLaunch(app, launches);
});

test('the card menu of a search result reveals, duplicates and unlinks, as the notes folder shows', { timeout: 150000 }, async () => {
  const profile = newProfile('sidebar-menu');
  const launched = recordDefaultApps(profile, ['inode/directory']);
  note(profile, 'plum.txt', 'plum jam\n', 3600 * 1000);
  const elsewhere = path.join(profile.env.HOME, 'elsewhere');
  mkdirSync(elsewhere, { recursive: true });
  const local = path.join(elsewhere, 'plum-local.txt');
  writeFileSync(local, 'plum tart\n');
  // Opening the outside file tracks it as a local file.
  const app = await launchReady(profile, launches, { args: [local] });
  const { driver } = app;
  await withShotOnFailure(driver, 'sidebar-menu', async () => {
    await waitFor('the local file open', async () => (await documentPath(driver)) === local, { timeout: 15000 });
    await clickWhereItLands(driver, 'button[aria-label="New vellum"]');
    await waitFor('a new blank vellum', async () => (await documentPath(driver)) === '');
    await search(driver, 'plum');
    await sidebarResultsFor(driver, 'plum');
    await waitFor('both results', async () => (await names(driver)).sort().join() === 'plum-local.txt,plum.txt');
    assert.equal(await driver.executeScript(`return document.querySelector(arguments[0])?.dataset.source`, card('plum-local.txt')), 'local');
    assert.equal((await driver.findElements({ css: `${card('plum-local.txt')} [data-testid=local-badge]` })).length, 1);

    // Reveal: the outside file's folder goes to the file manager.
    await fileMenu(driver, 'plum-local.txt', 'reveal');
    await waitFor('the folder handed to the file manager', () =>
      launched().some((a) => a === elsewhere || a === `file://${elsewhere}` || a === `file://${elsewhere}/`), { timeout: 15000 });

    // Unlink: the result goes at once, the file stays where it is and the notes folder is untouched.
    await fileMenu(driver, 'plum-local.txt', 'unlink');
    await waitFor('the unlinked result gone', async () => (await names(driver)).join() === 'plum.txt');
    assert.equal(readFileSync(local, 'utf8'), 'plum tart\n');
    assert.deepEqual(notesFiles(profile).filter((f) => !f.startsWith('.')), ['plum.txt']);
    // A fresh search no longer finds it.
    await clickWhereItLands(driver, '[data-testid=sidebar-search-input]');
    await press(driver, Key.CONTROL, 'a');
    await driver.actions().sendKeys('plu').perform();
    // The list left by the unlink already reads so: the fresh search's own answer must be the one read.
    await sidebarResultsFor(driver, 'plu');
    await waitFor('a fresh search without the unlinked file', async () => (await names(driver)).join() === 'plum.txt');

    // Duplicate: a copy with the same bytes in the notes folder; the search clears and the list shows the copy.
    await fileMenu(driver, 'plum.txt', 'duplicate');
    const copy = await waitFor('the copy on disk', () => {
      const others = notesFiles(profile).filter((f) => !f.startsWith('.') && f !== 'plum.txt');
      return others.length === 1 && others[0];
    }, { timeout: 15000 });
    assert.equal(readVellum(profile, copy), 'plum jam\n');
    assert.equal(readVellum(profile, 'plum.txt'), 'plum jam\n');
    await waitFor('the search cleared', async () =>
      (await driver.findElement({ css: '[data-testid=sidebar-search-input]' }).getAttribute('value')) === '');
    await waitFor('the copy listed', async () => (await driver.findElements({ css: card(copy) })).length === 1);
  });
  await stopLaunch(app, launches);
});

test('the arrow keys open results with their matches marked, Enter on a matched line opens it at that line', { timeout: 120000 }, async () => {
  const profile = newProfile('sidebar-keys');
  note(profile, 'alpha.md', 'one\ntwo\nthe quince is ripe\n', 2 * 3600 * 1000);
  note(profile, 'beta.txt', 'quince\n', 3600 * 1000);
  const app = await launchReady(profile, launches);
  const { driver } = app;
  await withShotOnFailure(driver, 'sidebar-keys', async () => {
    await search(driver, 'quince');
    await sidebarResultsFor(driver, 'quince');
    await waitFor('both results', async () => (await names(driver)).length === 2);
    const [first, second] = await names(driver);
    // Each result marks the word in its matched line.
    const marked = (name) => driver.executeScript(`return [...document.querySelectorAll(arguments[0] + ' [data-testid=file-card-line] [data-testid=search-match]')]
      .map((m) => m.textContent)`, card(name));
    assert.deepEqual(await marked('alpha.md'), ['quince']);
    assert.deepEqual(await marked('beta.txt'), ['quince']);

    // Arrow Down from the field walks to the second card and opens it; Arrow Up back to the first.
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor(`${second} open by Arrow Down`, async () => (await documentPath(driver)).endsWith(`/${second}`));
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0])?.hasAttribute("data-cursor")', card(second)), true);
    await driver.actions().sendKeys(Key.ARROW_UP).perform();
    await waitFor(`${first} open by Arrow Up`, async () => (await documentPath(driver)).endsWith(`/${first}`));

    // Enter on a matched line opens its file on that line.
    if (first !== 'beta.txt') {
      await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
      await waitFor('beta.txt open', async () => (await documentPath(driver)).endsWith('/beta.txt'));
    }
    const line = `${card('alpha.md')} [data-testid="file-card-line"][data-line="3"]`;
    // The line buttons stand in the tab order after their card; the test puts the focus there directly.
    await driver.executeScript('document.querySelector(arguments[0]).focus()', line);
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor('alpha.md open at line 3', async () => (await documentPath(driver)).endsWith('/alpha.md') &&
      /^Ln 3,/.test(await driver.executeScript('return document.querySelector("[data-testid=status-position]")?.textContent.trim()')));
  });
  await stopLaunch(app, launches);
});
