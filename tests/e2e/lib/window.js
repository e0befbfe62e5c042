// Helpers for looking at and acting on the page: screenshots kept beside the logs, key chords, and clicks
// into the sidebar pane once it stands still.
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { waitFor } from './harness.js';

const SHOTS = process.env.E2E_SCREENSHOT_DIR || process.env.E2E_LOG_DIR || '/tmp';

export async function screenshot(driver, name) {
  // Input repaints on a later frame.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, `${name}.png`);
  writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return file;
}

// A failing step leaves a picture of the window beside the logs (run.sh keeps them when a run fails).
export async function withShotOnFailure(driver, name, body) {
  try {
    await body();
  } catch (e) {
    const file = await screenshot(driver, `failed-${name}`).catch(() => '(no screenshot)');
    e.message += `\n(screenshot: ${file})`;
    throw e;
  }
}

// Keys pressed together: modifiers down, the last key, modifiers up.
export function press(driver, ...keys) {
  const chord = driver.actions();
  for (const k of keys.slice(0, -1)) chord.keyDown(k);
  chord.sendKeys(keys[keys.length - 1]);
  for (const k of keys.slice(0, -1).reverse()) chord.keyUp(k);
  return chord.perform();
}

// The sidebar pane marks itself while it animates open or closed; clicks into it wait for that to end.
export function paneSettled(driver, open = true) {
  return waitFor(`the sidebar ${open ? 'open' : 'closed'} and still`, () => driver.executeScript(`
    const pane = document.querySelector('[data-testid=sidebar-pane]');
    return !!pane && pane.hasAttribute('data-collapsed') !== arguments[0] && !pane.hasAttribute('data-animating') &&
      pane.getAnimations({ subtree: true }).every((a) => a.playState !== 'running');`, open));
}

// Clicks an element once a click at its centre reaches it (nothing moving over it, nothing covering it).
export async function clickWhereItLands(driver, css) {
  await waitFor(`${css} where a click lands`, () => driver.executeScript(`const e = document.querySelector(arguments[0]);
    if (!e) return false;
    const r = e.getBoundingClientRect();
    return r.width > 0 && r.height > 0 && e.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`, css));
  await driver.findElement({ css }).click();
}

// A click whose action closes the window: the window may be gone before WebDriver hears the click's answer,
// which then fails with "no such window". That is the expected end here; the caller checks the program's exit.
export async function clickClosingTheWindow(element) {
  try {
    await element.click();
  } catch (e) {
    // WebKitWebDriver also answers a plain WebDriverError when the window went mid-answer; a click that
    // did not happen leaves the program running, which the caller's exit check then shows.
    if (e?.name !== 'NoSuchWindowError' && e?.name !== 'NoSuchSessionError' && e?.name !== 'WebDriverError') throw e;
  }
}

// The sidebar's list once it shows the answer for `query`: until a newer search answers, the list keeps an
// earlier text's results, which may already have the count a test waits for.
export function sidebarResultsFor(driver, query) {
  return waitFor(`the sidebar's results for "${query}"`, () => driver.executeScript(`const list = document.querySelector('[data-testid=sidebar-list]');
    return !!list && list.dataset.resultsQuery === arguments[0] && !list.hasAttribute('data-search-busy');`, query));
}
