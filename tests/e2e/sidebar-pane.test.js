// The sidebar pane in the real window: closed with nothing stored, the toggle button and Ctrl+B (also from the
// editor), the handle dragged to a width and to the edge, and the open state and width brought back by a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Profile, launchReady, stopLaunch, call, run, waitFor, windowOf, cleanedUpAfterAll } from './lib/harness.js';

const { launches, profiles } = cleanedUpAfterAll();

function newProfile() {
  const p = new Profile('sidebar');
  profiles.push(p);
  return p;
}

const launch = (profile) => launchReady(profile, launches);

const stop = (app) => stopLaunch(app, launches);

const SHOTS = process.env.E2E_SCREENSHOT_DIR || process.env.E2E_LOG_DIR || '/tmp';

async function screenshot(driver, name) {
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
  mkdirSync(SHOTS, { recursive: true });
  writeFileSync(path.join(SHOTS, `sidebar-${name}.png`), Buffer.from(await driver.takeScreenshot(), 'base64'));
}

const settings = async (driver) => (await call(driver, 'get_all_settings')).body;

// The pane's width in percent of the window, and whether the page scrolls as a whole.
const pane = (driver) => driver.executeScript(`
  const p = document.querySelector('[data-testid=sidebar-pane]');
  return { percent: p.getBoundingClientRect().width / innerWidth * 100, collapsed: p.hasAttribute('data-collapsed'),
    scrolls: document.documentElement.scrollWidth > innerWidth || document.documentElement.scrollHeight > innerHeight };`);

async function waitForWidth(driver, what, percent) {
  return waitFor(what, async () => {
    const p = await pane(driver);
    return Math.abs(p.percent - percent) < 0.6 && !p.collapsed && p;
  });
}

async function waitForClosed(driver, what) {
  await waitFor(what, async () => {
    const p = await pane(driver);
    return p.collapsed && p.percent < 0.1;
  });
}

const toggleButton = (driver) => driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' });
const ctrlB = (driver) => driver.actions().keyDown(Key.CONTROL).sendKeys('b').keyUp(Key.CONTROL).perform();

test('the toggle opens the pane, Ctrl+B closes it from the editor, and the handle sets and closes it', { timeout: 90000 }, async () => {
  const app = await launch(newProfile());
  const { driver } = app;
  await driver.manage().window().setRect({ width: 1000, height: 700 });
  const stored = await settings(driver);
  assert.equal(stored.sidebar_open, undefined);
  await waitForClosed(driver, 'the pane closed with nothing stored');
  const tooltip = async () => (await toggleButton(driver)).getAttribute('aria-description');
  assert.equal(await tooltip(), 'Expand sidebar (Ctrl+B)');

  await toggleButton(driver).click();
  await waitForWidth(driver, 'the pane open at the default width', 20);
  assert.equal(await tooltip(), 'Collapse sidebar (Ctrl+B)');
  await screenshot(driver, 'open');
  await waitFor('the open state and width stored', async () => {
    const s = await settings(driver);
    return s.sidebar_open === 'true' && s.sidebar_width === '20';
  });

  // Ctrl+B works with the focus in the editor, a text field.
  await driver.findElement({ css: '.cm-content' }).click();
  await ctrlB(driver);
  await waitForClosed(driver, 'the pane closed by Ctrl+B');
  await waitFor('"false" stored', async () => (await settings(driver)).sidebar_open === 'false');
  assert.equal((await settings(driver)).sidebar_width, '20', 'closing keeps the stored width');
  assert.equal(await driver.executeScript('return document.activeElement.closest(".cm-content") !== null'), true);
  assert.equal(await driver.executeScript('return document.querySelector(".cm-content").textContent'), '', 'Ctrl+B typed nothing');

  await ctrlB(driver);
  await waitForWidth(driver, 'the pane open again at its width', 20);

  // Dragging: the stored width is the whole number the drag rests on.
  const handle = await driver.findElement({ css: '[data-pane-resizer]' });
  const width = await driver.executeScript('return innerWidth');
  await driver.actions().move({ origin: handle }).press().move({ x: Math.round(width * 0.27), y: 300, duration: 200 }).release().perform();
  const dragged = await waitFor('a wider pane', async () => {
    const p = await pane(driver);
    return p.percent > 24 && p;
  });
  await waitFor('the dragged width stored', async () =>
    (await settings(driver)).sidebar_width === String(Math.round(dragged.percent)));

  // Dragged to the left edge the pane collapses, and that is closing it.
  await driver.actions().move({ origin: handle }).press().move({ x: 2, y: 300, duration: 200 }).release().perform();
  await waitForClosed(driver, 'the pane collapsed by the drag');
  await waitFor('"false" stored after the drag', async () => (await settings(driver)).sidebar_open === 'false');
  assert.equal((await settings(driver)).sidebar_width, String(Math.round(dragged.percent)));

  // At the smallest window an open sidebar still leaves nothing overflowing.
  await toggleButton(driver).click();
  await driver.manage().window().setRect({ width: 400, height: 300 });
  await waitFor('the 400×300 viewport', () => driver.executeScript('return innerWidth <= 400 && innerHeight <= 300'));
  const small = await waitForWidth(driver, 'the pane open at the small size', dragged.percent);
  assert.equal(small.scrolls, false);
  await screenshot(driver, 'open-400x300');
  await stop(app);
});

test('an open sidebar opens again after a restart, at the stored width', { timeout: 90000 }, async () => {
  const profile = newProfile();
  let app = await launch(profile);
  for (const [key, value] of [['sidebar_open', 'true'], ['sidebar_width', '25']]) {
    const set = await call(app.driver, 'set_app_setting', { key, value });
    assert.equal(set.status, 200, JSON.stringify(set));
  }
  await stop(app);

  app = await launch(profile);
  await app.driver.manage().window().setRect({ width: 1000, height: 700 });
  await waitForWidth(app.driver, 'the pane open at the stored width after the restart', 25);
  assert.equal(await app.driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).isDisplayed(), true);
  await stop(app);
});

test('a tooltip shows where the real pointer rests, inside the window, and goes when it leaves', { timeout: 60000 }, async () => {
  const app = await launch(newProfile());
  const { driver } = app;
  const xid = await windowOf(app);
  const moveTo = async (css) => {
    const [x, y] = await driver.executeScript(`const r = document.querySelector(arguments[0]).getBoundingClientRect();
      return [Math.round(r.x + r.width / 2), Math.round(r.y + r.height / 2)];`, css);
    await run('xdotool', ['mousemove', '--window', xid, '--sync', String(x), String(y)]);
  };
  const shown = () => driver.executeScript(`const t = document.querySelector('[data-testid=tooltip]');
    const b = document.querySelector('button[aria-label="Toggle Sidebar"]').getBoundingClientRect();
    if (!t) return null;
    const r = t.getBoundingClientRect();
    return { text: t.textContent.trim(), inside: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
      below: r.top >= b.bottom, near: r.top - b.bottom < 20 };`);

  await moveTo('button[aria-label="Toggle Sidebar"]');
  // No room above the header's button: the tooltip asked for on top opens below it.
  assert.deepEqual(await waitFor('the tooltip', shown), { text: 'Expand sidebar (Ctrl+B)', inside: true, below: true, near: true });
  await moveTo('.cm-content');
  await waitFor('the tooltip gone', async () => (await shown()) === null);
  await stop(app);
});
