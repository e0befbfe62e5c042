// Rounds of a program killed at a random moment (SIGKILL: no close flush, no clean-up) while 1-10 MB
// texts are pasted into a vellum and saved: the vellum stays whole, either the text before or the new
// text, and the next start removes what the killed write left behind and reports no error.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, waitFor } from './harness.js';
import { notesDir, notesFiles, seededRandom, vellums } from './notes.js';

const temporaries = (profile) => notesFiles(profile).filter((f) => /^\..+\.\d+\.\d+\.tmp$/.test(f));

// The same text is built in the page (where it is pasted) and here (where the disk is checked).
function makeText(round, bytes) {
  const lines = [];
  let size = 0;
  for (let i = 0; size < bytes; i++) {
    const line = `round ${round} line ${String(i).padStart(7, '0')} the vellum must be whole after a crash`;
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n');
}

async function pasteText(driver, round, bytes) {
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  await driver.executeScript(`const makeText = ${makeText.toString()};
    const data = new DataTransfer();
    data.setData('text/plain', makeText(arguments[0], arguments[1]));
    document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));`,
  round, bytes);
}

// Anything the start itself reported: the program's error lines and error toasts on the page.
async function startErrors(app) {
  const log = readFileSync(app.logFile, 'utf8');
  // The program's own reports and GLib criticals; the test machine's missing accessibility bus and
  // inspector server are not the program's.
  const lines = log.split('\n').filter((l) => /^tarnwick:|Failed to|CRITICAL/i.test(l) && !/a11y|AT-SPI|RemoteInspector/.test(l));
  const toasts = await app.driver.executeScript(
    'return [...document.querySelectorAll("[data-sonner-toast][data-type=error]")].map((t) => t.textContent.trim())');
  return [...lines, ...toasts];
}

// `kills` rounds on one profile; `launches` and `profiles` keep what the file's `after` must stop.
export async function crashRounds({ seed, kills, launches, profiles }) {
  const profile = new Profile(`crash-${seed}`);
  profiles.push(profile);
  const next = seededRandom(seed);
  let name = null;
  let previous = null;
  const outcomes = { previous: 0, new: 0, none: 0 };
  let leftBehind = 0;
  for (let round = 0; round <= kills; round++) {
    const app = await Launch.start(profile, { args: name ? [path.join(notesDir(profile), name)] : [] });
    launches.push(app);
    const { driver } = app;
    await waitFor('the editor', () => driver.executeScript('return !!document.querySelector(".cm-content")'), { timeout: 15000 });
    if (name) {
      // Its text shown and the loader gone: the page has told autosave which document it is.
      await waitFor('the vellum open', () => driver.executeScript(
        `const main = document.querySelector("main");
         return main?.dataset.documentPath.endsWith("/" + arguments[0]) && !main.querySelector("[role=status]") &&
           document.querySelector("[data-testid=status-counts]")?.textContent.startsWith("Length " + arguments[1] + ",")`,
        name, previous.length), { timeout: 30000 });
    }
    // This start is the one after the last kill: nothing of the killed write may stay.
    await waitFor('the killed write\'s temporary files removed', () => temporaries(profile).length === 0, { timeout: 10000 });
    assert.deepEqual(await startErrors(app), [], `round ${round}: the start reported no error`);
    if (round === kills) {
      await app.stop();
      break;
    }

    const bytes = Math.floor((1 + next() * 9) * 1024 * 1024);
    // Every other round kills at a moment anywhere before, during or after the autosave (1.5 s after the
    // paste); the others aim at the write itself: a few ms after its temporary file shows.
    const aimed = round % 2 === 1;
    const killAfter = aimed ? Math.floor(next() * 30) : Math.floor(next() * 3500);
    await pasteText(driver, round, bytes);
    if (aimed) await waitFor('the save to start', () => temporaries(profile).length > 0, { timeout: 8000, interval: 2 }).catch(() => {});
    await sleep(killAfter);
    const pids = app.programPids();
    assert.ok(pids.length > 0, `round ${round}: the program runs`);
    for (const pid of pids) process.kill(pid, 'SIGKILL');
    await app.stop();
    launches.splice(launches.indexOf(app), 1);

    leftBehind += temporaries(profile).length;
    const text = makeText(round, bytes);
    const found = vellums(profile);
    const what = `round ${round} (${bytes} bytes, killed ${killAfter} ms after ${aimed ? 'the write began' : 'the paste'})`;
    if (!name) {
      assert.ok(found.length <= 1, `${what}: at most one vellum, found ${JSON.stringify(found)}`);
      if (found.length === 0) {
        outcomes.none++;
        continue;
      }
      name = found[0];
      assert.equal(readFileSync(path.join(notesDir(profile), name), 'utf8') === text, true, `${what}: a new vellum holds the whole text`);
      outcomes.new++;
      previous = text;
      continue;
    }
    assert.deepEqual(found, [name], `${what}: the same vellum`);
    const content = readFileSync(path.join(notesDir(profile), name), 'utf8');
    if (content === text) {
      outcomes.new++;
      previous = text;
    } else {
      assert.ok(content === previous, `${what}: the vellum is the previous or the new text, found ${content.length} bytes`);
      outcomes.previous++;
    }
  }
  console.log(`crash rounds: ${JSON.stringify(outcomes)}, temporary files left by the kills: ${leftBehind}`);
}
