// SIGTERM and SIGHUP (a logout, a shutdown, a closed terminal, kill) close the program like the window
// manager's close: the text typed within the autosave delay reaches the disk first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { readVellum, vellums } from './lib/notes.js';
import { endRound, startTyping, typeKeys } from './lib/x-keyboard.js';

const { launches, profiles } = cleanedUpAfterAll();

const signal = (app, name) => app.programPids().forEach((pid) => process.kill(pid, name));

test('a new document SIGTERMed 200 ms after typing becomes a vellum with the text', { timeout: 90000 }, async () => {
  const { profile, app } = await startTyping('sigterm', launches, profiles);
  await typeKeys('typed then terminated', 8);
  await sleep(200);
  signal(app, 'SIGTERM');
  await endRound(app, launches);
  const names = vellums(profile);
  assert.equal(names.length, 1, `one vellum, found ${JSON.stringify(names)}`);
  assert.equal(readVellum(profile, names[0]), 'typed then terminated');
});

test('a vellum SIGHUPed 100 ms after more typing keeps the new text', { timeout: 90000 }, async () => {
  const { profile, app } = await startTyping('sighup', launches, profiles);
  await typeKeys('first part', 8);
  const name = await waitFor('the first autosave', () => vellums(profile).find((n) => readVellum(profile, n) === 'first part'), { timeout: 15000 });
  await waitFor('the page to take the vellum', () => app.driver.executeScript(
    'return document.querySelector("main")?.dataset.documentPath.endsWith(arguments[0]) && !!document.activeElement?.closest(".cm-content")', name));
  await typeKeys(' and the rest', 8);
  await sleep(100);
  signal(app, 'SIGHUP');
  await endRound(app, launches);
  assert.deepEqual(vellums(profile), [name]);
  assert.equal(readVellum(profile, name), 'first part and the rest');
});
