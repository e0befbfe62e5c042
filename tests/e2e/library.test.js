// The library sidebar in the real window: a vellum typed into the editor shows as a card, is renamed through
// the rename dialog (by hand and with "Generate name") and deleted through the delete dialog, or at once when
// the setting says not to ask; every change is checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Profile, launchReady, stopLaunch, call, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { clickWhereItLands, paneSettled, screenshot } from './lib/window.js';
import { readVellum, vellums } from './lib/notes.js';

const { launches, profiles } = cleanedUpAfterAll();

const launch = (profile) => launchReady(profile, launches);

const stop = (app) => stopLaunch(app, launches);

const documentPath = (driver) => driver.executeScript('return document.querySelector("main")?.dataset.documentPath ?? ""');
const activeDialog = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');

async function typeVellum(profile, driver, text) {
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().sendKeys(text).perform();
  const name = await waitFor('the typed text saved as a vellum', () => {
    const found = vellums(profile).find((n) => readVellum(profile, n) === text);
    return found;
  }, { timeout: 15000 });
  await waitFor('the page on the vellum', async () => (await documentPath(driver)).endsWith(name));
  return name;
}

async function openSidebar(driver) {
  const open = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!open) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
  await paneSettled(driver);
}

// Clicks into the pane once it stands still and the click lands on the element.
async function clickInPane(driver, css) {
  await paneSettled(driver);
  await clickWhereItLands(driver, css);
}

const card = (name) => `[data-testid="sidebar-file-card"][data-sidebar-path$="/${name}"]`;

async function fileMenu(driver, name, item) {
  const options = `${card(name)} [data-testid="file-options"]`;
  await waitFor(`the card of ${name}`, async () => (await driver.findElements({ css: options })).length === 1);
  await clickInPane(driver, options);
  // The menu is placed a frame after it mounts: click once the item is where a click lands.
  const entry = `[data-testid="file-menu-${item}"]`;
  await waitFor(`the menu item ${item}`, () => driver.executeScript(`const e = document.querySelector(arguments[0]);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    return r.width > 0 && e.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`, entry));
  await driver.findElement({ css: entry }).click();
}

async function renameTo(driver, name) {
  const input = await driver.findElement({ css: '[data-testid="rename-dialog"] input' });
  await input.click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(name).perform();
}

const dialogButton = (driver, dialog, label) =>
  driver.findElement({ xpath: `//*[@data-testid="${dialog}"]//button[normalize-space()="${label}"]` });

test('a vellum is renamed through the dialog, by hand and with a generated name, and deleted after asking', { timeout: 120000 }, async () => {
  const profile = new Profile('library');
  profiles.push(profile);
  const app = await launch(profile);
  const { driver } = app;
  const text = 'SELECT id FROM users;';
  const first = await typeVellum(profile, driver, text);
  await openSidebar(driver);
  await screenshot(driver, 'library-card');

  await fileMenu(driver, first, 'rename');
  await waitFor('the rename dialog', async () => (await activeDialog(driver)) === 'rename-dialog');
  await renameTo(driver, 'a/b');
  await dialogButton(driver, 'rename-dialog', 'Rename').click();
  await waitFor('the name refused', async () =>
    (await driver.findElements({ css: '[data-testid="rename-error"]' })).length === 1);
  assert.equal(await driver.findElement({ css: '[data-testid="rename-error"]' }).getText(), 'File name cannot contain path separators.');
  // Blanks are cleaned out of vellum names.
  await renameTo(driver, 'renamed by hand.sql');
  await driver.actions().sendKeys(Key.ENTER).perform();
  await waitFor('the file renamed on disk', () => vellums(profile).join() === 'renamed-by-hand.sql');
  assert.equal(readVellum(profile, 'renamed-by-hand.sql'), text);
  await waitFor('the open document following the rename', async () => (await documentPath(driver)).endsWith('/renamed-by-hand.sql'));
  assert.equal(await activeDialog(driver), '');

  await fileMenu(driver, 'renamed-by-hand.sql', 'rename');
  await waitFor('the rename dialog again', async () => (await activeDialog(driver)) === 'rename-dialog');
  const input = await driver.findElement({ css: '[data-testid="rename-dialog"] input' });
  await dialogButton(driver, 'rename-dialog', 'Generate name').click();
  const generated = await waitFor('a generated name', async () => {
    const value = await input.getAttribute('value');
    return value && value !== 'renamed-by-hand.sql' && value;
  });
  assert.match(generated, /\.sql$/, 'the name comes from the SQL text');
  await dialogButton(driver, 'rename-dialog', 'Rename').click();
  await waitFor('the generated name on disk', () => vellums(profile).join() === generated);

  await fileMenu(driver, generated, 'delete');
  await waitFor('the delete dialog', async () => (await activeDialog(driver)) === 'delete-dialog');
  assert.ok(vellums(profile).includes(generated), 'nothing is deleted before the answer');
  await dialogButton(driver, 'delete-dialog', 'Delete permanently').click();
  await waitFor('the file gone from disk', () => vellums(profile).length === 0);
  await waitFor('the card gone', async () => (await driver.findElements({ css: card(generated) })).length === 0);
  await waitFor('the editor on a new blank vellum', async () => (await documentPath(driver)) === '');
  await stop(app);
});

test('with confirmation turned off, delete removes the vellum without asking', { timeout: 90000 }, async () => {
  const profile = new Profile('library-noconfirm');
  profiles.push(profile);
  let app = await launch(profile);
  const set = await call(app.driver, 'set_app_setting', { key: 'confirm_before_delete', value: 'false' });
  assert.equal(set.status, 200, JSON.stringify(set));
  await stop(app);

  app = await launch(profile);
  const { driver } = app;
  const name = await typeVellum(profile, driver, '{"kept": false}');
  await openSidebar(driver);
  await fileMenu(driver, name, 'delete');
  await waitFor('the file gone from disk', () => vellums(profile).length === 0);
  assert.equal(await activeDialog(driver), '', 'no dialog asked');
  await stop(app);
});

test('a click on a card opens its file, and the arrow keys walk the list opening each file in turn', { timeout: 90000 }, async () => {
  const profile = new Profile('library-open');
  profiles.push(profile);
  const app = await launch(profile);
  const { driver } = app;
  const first = await typeVellum(profile, driver, 'SELECT 1;');
  await driver.findElement({ css: 'button[aria-label="New vellum"]' }).click();
  await waitFor('a new blank vellum', async () => (await documentPath(driver)) === '');
  const second = await typeVellum(profile, driver, 'SELECT 2;');
  await openSidebar(driver);
  await waitFor('both cards', async () => (await driver.findElements({ css: '[data-testid="sidebar-file-card"]' })).length === 2);

  await clickInPane(driver, `${card(first)} [data-testid="file-card-name"]`);
  await waitFor('the first file open', async () => (await documentPath(driver)).endsWith(`/${first}`));
  await waitFor('its text in the editor', () => driver.executeScript('return document.querySelector(".cm-content").textContent === "SELECT 1;"'));
  await waitFor('its card active', () => driver.executeScript(`return document.querySelector(arguments[0])?.getAttribute('aria-current') === 'true'`, card(first)));

  // Newest first: the second file is at the top; Arrow Up from the first walks to it.
  await clickInPane(driver, '[data-testid="sidebar-list"]');
  await driver.actions().sendKeys(Key.ARROW_UP).perform();
  await waitFor('the second file open by key', async () => (await documentPath(driver)).endsWith(`/${second}`));
  await stop(app);
});
