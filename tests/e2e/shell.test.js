// The page's shell in the real window: layout at the usual and the smallest size, menus by mouse and by key,
// the status bar and its pickers, the settings, about, rename, delete and unsaved-changes dialogs, the theme
// toggle across a restart, and every road to closing going through the page's close flow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, call, run, visibleWindows, waitFor } from './lib/harness.js';

const SHOTS = process.env.E2E_SCREENSHOT_DIR || process.env.E2E_LOG_DIR || '/tmp';
const launches = [];
const profiles = [];
let profile;

after(async () => {
  for (const app of launches) await app.stop();
  for (const p of profiles) p.remove();
});

async function launch(p = profile, args = []) {
  const app = await Launch.start(p, { args });
  launches.push(app);
  await waitFor('the shell and the editor', () =>
    app.driver.executeScript('return !!document.querySelector("[data-testid=status-bar] [data-testid=status-language]") && !!document.querySelector(".cm-content")'),
  { timeout: 15000 });
  return app;
}

async function stop(app) {
  await app.stop();
  launches.splice(launches.indexOf(app), 1);
}

// Automatic update checks would reach for the network: one launch turns them off for the profile.
before(async () => {
  profile = new Profile('shell');
  profiles.push(profile);
  const app = await Launch.start(profile);
  launches.push(app);
  const set = await call(app.driver, 'set_app_setting', { key: 'automatic_update_checks', value: 'false' });
  assert.equal(set.status, 200, JSON.stringify(set));
  await stop(app);
});

async function screenshot(driver, name) {
  // A resize repaints on a later frame.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
  const png = await driver.takeScreenshot();
  mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, `shell-${name}.png`);
  writeFileSync(file, Buffer.from(png, 'base64'));
  return file;
}

async function resize(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await waitFor(`a ${width}×${height} viewport`, () =>
    driver.executeScript(`return innerWidth <= ${width} && innerHeight <= ${height} && innerWidth >= ${width} - 20`));
}

const byTestId = (driver, id) => driver.findElement({ css: `[data-testid="${id}"]` });
const text = async (driver, id) => (await byTestId(driver, id)).getText();
const menuItem = (driver, label) => driver.findElement({ xpath: `//*[@role="menuitem" or @role="menuitemcheckbox"][.//text()[normalize-space()="${label}"]]` });

async function clickMenu(driver, menu, item) {
  await driver.findElement({ xpath: `//button[normalize-space()="${menu}"]` }).click();
  await waitFor(`the ${menu} menu`, async () => (await driver.findElements({ css: '[role=menu]' })).length > 0);
  await (await menuItem(driver, item)).click();
}

const activeDialog = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');

test('layout at 800×600 and at the 400×300 minimum: title bar, editor and status bar, nothing overflowing', { timeout: 60000 }, async () => {
  const app = await launch();
  const { driver } = app;
  for (const [w, h] of [[800, 600], [400, 300]]) {
    await resize(driver, w, h);
    const file = await screenshot(driver, `layout-${w}x${h}`);
    const box = await driver.executeScript(`
      const r = (sel) => { const e = document.querySelector(sel); if (!e) return null; const b = e.getBoundingClientRect();
        return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, height: b.height }; };
      return { w: innerWidth, h: innerHeight, scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight,
        title: r('[data-testid=title-bar]'), editor: r('.cm-editor'), status: r('[data-testid=status-bar]'),
        close: r('button[aria-label=Close]'), language: r('[data-testid=status-language]') };`);
    assert.ok(box.scrollW <= box.w && box.scrollH <= box.h, `the page does not scroll (${file}): ${JSON.stringify(box)}`);
    assert.equal(box.title.top, 0);
    assert.equal(box.title.height, 40);
    assert.ok(box.editor.top >= box.title.bottom && box.editor.bottom <= box.status.top + 1 && box.editor.height > 50, JSON.stringify(box));
    assert.ok(Math.abs(box.status.bottom - box.h) <= 1, `status bar at the bottom: ${JSON.stringify(box.status)}`);
    assert.ok(box.close.right <= box.w, 'the close button stays inside the window');
    assert.ok(box.language.right <= box.w + 1, 'the language button stays inside the window');
  }
  await resize(driver, 800, 600);
  await stop(app);
});
