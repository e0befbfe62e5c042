// Links and folders handed to the desktop: the about dialog's links and a card's "Show in File Manager"
// reach the default handler of the user's desktop (here a recording script the test home names for web
// links and folders), and the window keeps answering afterwards.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { recordingHandler } from './lib/recorder.js';
import { Profile, call, launchReady, stopLaunch, waitFor, withTimeout, cleanedUpAfterAll } from './lib/harness.js';

const { launches, profiles } = cleanedUpAfterAll();

// A profile whose default application for https links and for folders writes its arguments to a file.
function recordingProfile(name) {
  const profile = new Profile(name);
  profiles.push(profile);
  const launched = recordingHandler(profile, ['x-scheme-handler/https', 'inode/directory']);
  return { profile, launched };
}

const activeDialog = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');

// Clicks once the element is where a click lands (not under an opening animation or another layer).
async function clickWhenHit(driver, what, locator) {
  await waitFor(what, async () => {
    const elements = await driver.findElements(locator);
    if (elements.length !== 1) return false;
    return driver.executeScript(`const e = arguments[0]; const r = e.getBoundingClientRect();
      return r.width > 0 && r.height > 0 && e.contains(document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2));`,
    elements[0]);
  });
  await driver.findElement(locator).click();
}

// The window still answers: a bridge call comes back, and Escape closes an open dialog.
async function assertAnswering(driver, what) {
  const info = await withTimeout(`get_app_info after ${what}`, call(driver, 'get_app_info'), 10000);
  assert.equal(info.status, 200, `${what}: ${JSON.stringify(info)}`);
}

test('each about link opens in the default browser and the window keeps answering', { timeout: 120000 }, async () => {
  const { profile, launched } = recordingProfile('opener-about');
  const app = await launchReady(profile, launches);
  const { driver } = app;
  const links = [
    ['MIT License', 'https://github.com/tarnwick/tarnwick/blob/main/LICENSE'],
    ['GitHub', 'https://github.com/tarnwick/tarnwick'],
    ["What's new", 'https://github.com/tarnwick/tarnwick/releases'],
  ];
  for (const [label, url] of links) {
    if ((await activeDialog(driver)) !== 'about-dialog') {
      await clickWhenHit(driver, 'the Help menu', { xpath: '//button[normalize-space()="Help"]' });
      await clickWhenHit(driver, 'About Tarnwick', { xpath: '//*[@role="menuitem"][.//text()[normalize-space()="About Tarnwick"]]' });
      await waitFor('the about dialog', async () => (await activeDialog(driver)) === 'about-dialog');
    }
    const before = launched().length;
    await clickWhenHit(driver, `the link ${label}`, { xpath: `//*[@data-testid="about-dialog"]//button[normalize-space()="${label}"]` });
    await waitFor(`${url} handed to the browser`, () => launched().length > before && launched().at(-1) === url, { timeout: 15000 });
    await assertAnswering(driver, label);
    await driver.actions().sendKeys(Key.ESCAPE).perform();
    await waitFor(`the about dialog closed by Escape after ${label}`, async () => (await activeDialog(driver)) === '');
  }
  assert.deepEqual(launched(), links.map(([, url]) => url));
  await stopLaunch(app, launches);
});

test('"Show in File Manager" opens the card\'s folder and the window keeps answering', { timeout: 120000 }, async () => {
  const { profile, launched } = recordingProfile('opener-reveal');
  const app = await launchReady(profile, launches);
  const { driver } = app;
  const notes = path.join(profile.env.HOME, 'Documents', 'Tarnwick');
  const text = 'reveal me';
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().sendKeys(text).perform();
  const name = await waitFor('the typed text saved as a vellum', () => existsSync(notes) &&
    readdirSync(notes).find((n) => !n.startsWith('.') && readFileSync(path.join(notes, n), 'utf8') === text), { timeout: 15000 });

  const open = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!open) await clickWhenHit(driver, 'the sidebar toggle', { css: 'button[aria-label="Toggle Sidebar"]' });
  const card = `[data-testid="sidebar-file-card"][data-sidebar-path$="/${name}"]`;
  await clickWhenHit(driver, `the options of ${name}`, { css: `${card} [data-testid="file-options"]` });
  await clickWhenHit(driver, 'Show in File Manager', { css: '[data-testid="file-menu-reveal"]' });
  // No file manager is on the test bus, so the folder itself opens.
  await waitFor('the notes folder handed to the file manager', () =>
    launched().some((a) => a === notes || a === `file://${notes}` || a === `file://${notes}/`), { timeout: 15000 });
  await assertAnswering(driver, 'Show in File Manager');
  // A second reveal goes the same way.
  const before = launched().length;
  await clickWhenHit(driver, `the options of ${name} again`, { css: `${card} [data-testid="file-options"]` });
  await clickWhenHit(driver, 'Show in File Manager again', { css: '[data-testid="file-menu-reveal"]' });
  await waitFor('the folder handed over again', () => launched().length > before, { timeout: 15000 });
  await assertAnswering(driver, 'the second Show in File Manager');
  await stopLaunch(app, launches);
});
