// Opening a 200 MB file in the real window, as a user does: a click on its card in the sidebar. The time
// from the click to the whole text in the editor (the status bar's line count) is printed, not asserted,
// beside a minimal window's transfer of the same file (bench/large_body_bench, when it is built).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { BINARY, Profile, cleanedUpAfterAll, launchReady, stopLaunch, waitFor } from './lib/harness.js';
import { clickWhereItLands, paneSettled } from './lib/window.js';
import { notesDir } from './lib/notes.js';

const { launches, profiles } = cleanedUpAfterAll();
const LINE = 'a line of the large file, long enough to make its length a round hundred bytes with padding .......\n';
const LINES = (200 * 1000 * 1000) / LINE.length;
const MINIMAL_WINDOW = path.join(path.dirname(BINARY), 'bench', 'large_body_bench');

// The same file through a window with nothing but the roads to its page: the floor each road allows.
async function minimalWindowTransfer(file) {
  if (!existsSync(MINIMAL_WINDOW)) return [`not measured (no ${MINIMAL_WINDOW})`];
  const { stdout } = await promisify(execFile)(MINIMAL_WINDOW, [file], { timeout: 120000, env: { ...process.env, TW_BENCH_RUNS: '1' } });
  return stdout.trim().split('\n');
}

test('a 200 MB file opens from its card; the time to its text is printed', { timeout: 240000 }, async () => {
  assert.equal(LINE.length, 100);
  const profile = new Profile('open-large');
  profiles.push(profile);
  mkdirSync(notesDir(profile), { recursive: true });
  const file = path.join(notesDir(profile), 'large.txt');
  writeFileSync(file, Buffer.from(LINE.repeat(LINES)));

  const app = await launchReady(profile, launches);
  const { driver } = app;
  const open = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!open) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
  await paneSettled(driver);
  const card = '[data-testid="sidebar-file-card"][data-sidebar-path$="/large.txt"]';
  await waitFor('the card of the large file', async () => (await driver.findElements({ css: card })).length === 1, { timeout: 30000 });

  // Each large answer's body waits in shared memory under a token: a take with a wrong key is refused and
  // leaves it to the page, whose own take then empties it.
  await driver.executeScript(function () {
    const probe = (window.__bodyProbe = []);
    const fetchOfPage = window.fetch;
    const take = (token, key) => new Promise((resolve) =>
      window.__TARNWICK_TAKE_BODY__(token, key, (buffer, error) => resolve(buffer ? `${buffer.byteLength} bytes` : error)));
    window.fetch = async (...args) => {
      const asked = performance.now();
      const response = await fetchOfPage(...args);
      const answered = performance.now() - asked;
      const token = response.headers.get('Tarnwick-Body-Token');
      if (token) probe.push({ token, answered, wrongKey: await take(token, 'x'.repeat(20)) });
      return response;
    };
    window.__bodyProbeTake = take;
  });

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
  const probe = await driver.executeAsyncScript(function (done) {
    const [seen] = window.__bodyProbe;
    if (!seen) return done(window.__bodyProbe);
    window.__bodyProbeTake(seen.token, window.__TARNWICK__.invokeKey).then((again) => done([{ ...seen, again }]));
  });
  assert.deepEqual(probe.map(({ wrongKey, again }) => ({ wrongKey, again })),
    [{ wrongKey: 'The invoke key does not match.', again: 'The answer\'s body is no longer waiting.' }],
    'the text came by shared memory, guarded by the key, taken once');
  await stopLaunch(app, launches);
  console.log(`open 200 MB from its card: ${elapsed} ms to the whole text in the editor ` +
    `(the core's answer ${probe[0].answered.toFixed(0)} ms after the page asked)`);
  for (const line of await minimalWindowTransfer(file)) console.log(`  a minimal window, the same file: ${line}`);
});
