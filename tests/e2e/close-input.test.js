// Nothing typed is lost when the window manager closes the window right after: keys come through the
// X keyboard and Alt+F4 follows at once.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { run, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { readVellum, seededRandom, vellums } from './lib/notes.js';
import { endRound, startTyping, typeKeys } from './lib/x-keyboard.js';
import { clickClosingTheWindow } from './lib/window.js';

const { launches, profiles } = cleanedUpAfterAll();

test('every key typed right before the window manager closes the window is on disk (20 rounds)', { timeout: 290000 }, async () => {
  const next = seededRandom(19);
  for (let round = 0; round < 20; round++) {
    const keyDelay = Math.floor(next() * 41); // 0-40 ms between keys
    const closeDelay = Math.floor(next() * 301); // 0-300 ms from the last key to Alt+F4
    const text = `Round ${round} types quickly, then closes ${keyDelay} ${closeDelay}`;
    const { profile, app } = await startTyping(`close-${round}`, launches, profiles);
    await typeKeys(text, keyDelay);
    await sleep(closeDelay);
    await run('xdotool', ['key', 'alt+F4']);
    await endRound(app, launches);
    const names = vellums(profile);
    const what = `round ${round} (${keyDelay} ms per key, close after ${closeDelay} ms)`;
    assert.equal(names.length, 1, `${what}: one vellum, found ${JSON.stringify(names)}`);
    assert.equal(readVellum(profile, names[0]), text, what);
  }
});

// The marker itself must come through, or every close would wait out the limit and only then read.
test('the close flow reads the text once the input marker queued behind the keys has reached the page', { timeout: 90000 }, async () => {
  const file = (profile) => path.join(profile.root, 'local', 'marked.txt');
  const { profile, app, driver } = await startTyping('marker', launches, profiles, {
    args: (p) => {
      mkdirSync(path.dirname(file(p)), { recursive: true });
      writeFileSync(file(p), 'local\n');
      return [file(p)];
    },
    opened: (driver) => driver.executeScript('return document.querySelector("main")?.dataset.documentPath.endsWith("marked.txt")'),
  });
  await driver.findElement({ css: '.cm-content' }).click();
  await typeKeys('edit ', 5);
  await run('xdotool', ['key', 'alt+F4']);
  // The unsaved-changes question comes after the wait for pending input: by then the marker was seen.
  const dialog = () => driver.executeScript('return !!document.querySelector("[role=dialog][data-testid=unsaved-changes-dialog]")');
  await waitFor('the unsaved-changes question', dialog);
  assert.equal(await driver.executeScript('return window.__TARNWICK_INPUT_MARKS__'), 1, 'the page saw exactly one marker');
  assert.equal(await driver.executeScript('return document.querySelector(".cm-content").textContent.includes("F20")'), false);
  await clickClosingTheWindow(await driver.findElement({ xpath: '//*[@data-testid="unsaved-changes-dialog"]//button[normalize-space()="Discard"]' }));
  await endRound(app, launches);
  assert.equal(readFileSync(file(profile), 'utf8'), 'local\n');
});
