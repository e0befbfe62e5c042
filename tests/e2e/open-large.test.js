// Opening a 200 MB file in the real window, as a user does: a click on its card in the sidebar. The time
// from the click to the whole text in the editor (the status bar's line count) is printed, not asserted.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Profile, cleanedUpAfterAll, launchReady, stopLaunch, waitFor } from './lib/harness.js';
import { clickWhereItLands, paneSettled } from './lib/window.js';
import { notesDir } from './lib/notes.js';

const { launches, profiles } = cleanedUpAfterAll();
const LINE = 'a line of the large file, long enough to make its length a round hundred bytes with padding .......\n';
const LINES = (200 * 1000 * 1000) / LINE.length;

test('a 200 MB file opens from its card; the time to its text is printed', { timeout: 240000 }, async () => {
  assert.equal(LINE.length, 100);
  const profile = new Profile('open-large');
  profiles.push(profile);
  mkdirSync(notesDir(profile), { recursive: true });
  writeFileSync(path.join(notesDir(profile), 'large.txt'), Buffer.from(LINE.repeat(LINES)));

  const app = await launchReady(profile, launches);
  const { driver } = app;
  const open = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!open) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
  await paneSettled(driver);
  const card = '[data-testid="sidebar-file-card"][data-sidebar-path$="/large.txt"]';
  await waitFor('the card of the large file', async () => (await driver.findElements({ css: card })).length === 1, { timeout: 30000 });

  const started = Date.now();
  await clickWhereItLands(driver, card);
  // The text ends with a line break: the editor counts one more, empty, line.
  const expected = `Lines ${LINES + 1}`;
  await waitFor('the whole text in the editor', async () =>
    (await driver.executeScript('return document.querySelector("[data-testid=status-counts]")?.textContent ?? ""')).includes(expected),
  { timeout: 180000, interval: 50 });
  const elapsed = Date.now() - started;
  const first = await driver.executeScript('return document.querySelector(".cm-line")?.textContent ?? ""');
  assert.equal(first, LINE.slice(0, -1));
  console.log(`open 200 MB from its card: ${elapsed} ms to the whole text in the editor`);
  await stopLaunch(app, launches);
});
