// With 3,000 notes in the folder, typing keeps the window answering while autosave saves and the
// sidebar reloads its list. A page-side probe records the longest gap between animation frames and
// the longest round trip of a small command during the typing; the figures are printed, not asserted
// (they depend on the machine), and the typed text is checked on disk.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Launch, Profile, cleanedUpAfterAll, run, visibleWindows, waitFor } from './lib/harness.js';
import { notesDir, readVellum, vellums } from './lib/notes.js';
import { typeKeys } from './lib/x-keyboard.js';

const { launches, profiles } = cleanedUpAfterAll();
const NOTES = 3000;

test(`typing with ${NOTES} notes in the folder: the probe's figures, and every key on disk`, { timeout: 240000 }, async () => {
  const profile = new Profile('busy-notes');
  profiles.push(profile);
  const dir = notesDir(profile);
  mkdirSync(dir, { recursive: true });
  for (let i = 0; i < NOTES; i++) writeFileSync(path.join(dir, `note-${String(i).padStart(4, '0')}.txt`), `note ${i}\n`);

  const app = await Launch.start(profile);
  launches.push(app);
  const { driver } = app;
  await waitFor('the editor', () => driver.executeScript('return !!document.querySelector(".cm-content")'), { timeout: 15000 });
  await waitFor('the sidebar list of the notes', () =>
    driver.executeScript('return document.querySelectorAll("[data-testid=sidebar-file-card]").length > 0'), { timeout: 60000 });
  const windows = await visibleWindows();
  await run('xdotool', ['windowactivate', '--sync', windows[windows.length - 1]]);
  await driver.findElement({ css: '.cm-content' }).click();
  await waitFor('the editor focused', () => driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));

  await driver.executeScript(function () {
    const probe = { maxFrameGap: 0, frames: 0, maxCall: 0, calls: 0, recentCalls: 0, maxRecent: 0, inFlight: 0, running: true };
    window.__probe = probe;
    let last = performance.now();
    const frame = (now) => {
      if (!probe.running) return;
      probe.maxFrameGap = Math.max(probe.maxFrameGap, now - last);
      probe.frames += 1;
      last = now;
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
    const send = () => {
      if (!probe.running) return;
      const start = performance.now();
      fetch('ipc://localhost/get_app_info', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey },
        body: '{}',
      }).then(() => {
        probe.maxCall = Math.max(probe.maxCall, performance.now() - start);
        probe.calls += 1;
        setTimeout(send, 50);
      }, () => setTimeout(send, 50));
    };
    send();
    // The page's own list reloads, timed where the page sends them.
    const original = window.fetch;
    window.fetch = function (input, init) {
      const url = String(input?.url ?? input);
      if (!url.endsWith('/get_recent_files')) return original.call(window, input, init);
      const start = performance.now();
      probe.recentCalls += 1;
      probe.inFlight += 1;
      return original.call(window, input, init).finally(() => {
        probe.inFlight -= 1;
        probe.maxRecent = Math.max(probe.maxRecent, performance.now() - start);
      });
    };
  });

  // Every new style rule restyles the whole page, the list's cards included: the view rebuilt when the text
  // becomes a vellum must find the rules it needs already there.
  const styleRules = () => driver.executeScript('return [...document.styleSheets].reduce((n, s) => n + s.cssRules.length, 0)');
  const rulesBefore = await styleRules();

  // Bursts with pauses between them, so that several autosaves (and list reloads) fall inside the typing.
  const bursts = ['first line of the busy note', ' and a second burst', ' then a third', ' and the last words.'];
  for (const burst of bursts) {
    await typeKeys(burst, 15);
    await new Promise((r) => setTimeout(r, 1500));
  }
  const typed = bursts.join('');
  const name = await waitFor('the typed text on disk', () => vellums(profile).find((n) => !n.startsWith('note-') && readVellum(profile, n) === typed),
    { timeout: 20000 });
  assert.ok(name);
  await waitFor('the list reloads answered', () => driver.executeScript('return window.__probe.inFlight === 0'), { timeout: 30000 });

  const probe = await driver.executeScript('window.__probe.running = false; return window.__probe');
  assert.equal(await styleRules(), rulesBefore, 'style rules added while typing and saving');
  console.log(`busy notes (${NOTES}): longest frame gap ${probe.maxFrameGap.toFixed(1)} ms over ${probe.frames} frames; ` +
    `longest get_app_info round trip ${probe.maxCall.toFixed(1)} ms over ${probe.calls} calls; ` +
    `${probe.recentCalls} list reloads, longest ${probe.maxRecent.toFixed(1)} ms`);
  assert.ok(probe.frames > 0 && probe.calls > 0);
  await app.stop();
  launches.splice(launches.indexOf(app), 1);
});
