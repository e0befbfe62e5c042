// Keys typed through the X keyboard around a switch of documents (Ctrl+N, a sidebar open, Ctrl+O) are all on
// disk, in the document left or in the one opened, with the program pinned to one busy CPU. The core holds its
// answer to the switch's flush for a moment, so the keys land while the page waits for it every time.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { run, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { notesDir, readVellum, vellums } from './lib/notes.js';
import { startTyping } from './lib/x-keyboard.js';
import { paneSettled } from './lib/window.js';

const { launches, profiles } = cleanedUpAfterAll();
const HOLD_MS = 700;

// Every process of the launch's group: the driver, the program and its web processes.
function groupPids(pgid) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      if (Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[2]) === pgid) pids.push(entry);
    } catch {
      // ended while we looked
    }
  }
  return pids;
}

// The last CPU this runner may use: the program and a spinner share it.
async function busyCpu(app) {
  const { stdout } = await run('taskset', ['-c', '-p', String(process.pid)]);
  const cpu = stdout.trim().split(':').pop().split(',').pop().split('-').pop().trim();
  for (const pid of groupPids(app.proc.pid)) await run('taskset', ['-a', '-c', '-p', cpu, pid]).catch(() => {});
  // Bounded: it ends by itself even if this runner dies. Its own process group, killed whole: a SIGKILL
  // to `timeout` alone left the loop it started spinning for good.
  const spinner = spawn('taskset', ['-c', cpu, 'timeout', '120', 'sh', '-c', 'while :; do :; done'], {
    stdio: 'ignore',
    detached: true,
  });
  return () => {
    try {
      process.kill(-spinner.pid, 'SIGKILL');
    } catch {
      // already ended
    }
  };
}

const activeWindow = async () => (await run('xdotool', ['getactivewindow'])).stdout.trim();
const xdotool = (...args) => run('xdotool', args, { timeout: 20000 });
const documentPath = (driver) => driver.executeScript('return document.querySelector("main")?.dataset.documentPath ?? ""');

// The old document gains the keys before the switch took its text, the new one begins with the rest: some
// split of each road's keys explains both files exactly. `edit(files, split)` answers the files after a road.
function explained(actual, roads, files = { ...roads.start }) {
  if (!roads.steps.length) return Object.entries(actual).every(([name, text]) => files[name] === text);
  const [step, ...rest] = roads.steps;
  for (let split = 0; split <= step.keys.length; split++) {
    if (explained(actual, { ...roads, steps: rest }, step.edit({ ...files }, split))) return true;
  }
  return false;
}

test('no key typed around Ctrl+N, a sidebar open or Ctrl+O is lost on a busy CPU', { timeout: 240000 }, async () => {
  const { profile, app, driver } = await startTyping('switch-keys', launches, profiles, {
    env: { TARNWICK_TEST_SWITCH_FLUSH_HOLD_MS: String(HOLD_MS) },
  });
  const main = await activeWindow();
  const stopSpinner = await busyCpu(app);
  try {
    // Ctrl+N from untitled text: the rest of the keys begin the new vellum.
    await xdotool('type', '--delay', '5', 'alpha');
    await xdotool('key', 'ctrl+n');
    await xdotool('type', '--delay', '5', 'bravo');
    const [a, b] = await waitFor('two vellums, the first one alpha…', () => {
      const names = vellums(profile);
      if (names.length !== 2) return false;
      const first = names.find((n) => readVellum(profile, n).startsWith('alpha'));
      return first && [first, names.find((n) => n !== first)];
    }, { timeout: 30000 }).catch((e) =>
      assert.fail(`${e.message}: ${JSON.stringify(Object.fromEntries(vellums(profile).map((n) => [n, readVellum(profile, n)])))}`));
    await waitFor('the second vellum open', async () => (await documentPath(driver)).endsWith(b), { timeout: 15000 });
    const afterNew = { [a]: readVellum(profile, a), [b]: readVellum(profile, b) };
    assert.equal(afterNew[a] + afterNew[b], 'alphabravo', 'every key of the Ctrl+N road');

    // The sidebar opens the first vellum while the editor keeps the keyboard (a click from the page itself).
    const opened = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
    if (!opened) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
    await paneSettled(driver);
    const cardButton = `[data-testid="sidebar-file-card"][data-sidebar-path$="/${a}"] button`;
    await waitFor('the first vellum\'s card', async () => (await driver.findElements({ css: cardButton })).length > 0, { timeout: 15000 });
    await driver.findElement({ css: '.cm-content' }).click();
    await waitFor('the editor focused', () => driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));
    await driver.executeScript('document.querySelector(".cm-content").focus()');
    await xdotool('key', 'End');
    await xdotool('type', '--delay', '5', 'ch');
    await driver.executeScript('setTimeout(() => document.querySelector(arguments[0]).click(), 0)', cardButton);
    await xdotool('type', '--delay', '5', 'arlie');
    await waitFor('the first vellum open', async () => (await documentPath(driver)).endsWith(a), { timeout: 15000 });

    // Ctrl+O and the file chooser: the keys follow as soon as the main window has the keyboard again.
    await xdotool('key', 'ctrl+o');
    await waitFor('the file chooser', async () => (await activeWindow()) !== main, { timeout: 15000 });
    const enterPath = async () => {
      await xdotool('key', 'ctrl+l');
      await xdotool('key', 'ctrl+a');
      await xdotool('type', '--delay', '5', path.join(notesDir(profile), b));
    };
    await enterPath();
    // A Return may first close the location entry's completion. The chooser shares the pinned busy CPU, so
    // each further wait is longer, and a Return goes only to a chooser still active (never to the editor).
    // A chooser that got the path before it settled in its start view (Recent) keeps it there unused, with
    // Open disabled: from the third try the path is typed again.
    let back = false;
    for (let attempt = 0; attempt < 5 && !back; attempt++) {
      if ((await activeWindow()) === main) break;
      if (attempt >= 2) await enterPath();
      await xdotool('key', 'Return');
      back = await waitFor('the main window active again', async () => (await activeWindow()) === main,
        { timeout: 2000 * (attempt + 1), interval: 10 }).catch(() => false);
    }
    back ||= (await activeWindow()) === main;
    assert.ok(back, 'the file chooser accepted the path');
    await xdotool('type', '--delay', '5', 'delta');
    await waitFor('the second vellum open again', async () => (await documentPath(driver)).endsWith(b), { timeout: 15000 });

    // A vellum opened shows its cursor at the start: keys typed in it before its own switch go there.
    const roads = {
      start: afterNew,
      steps: [
        { keys: 'charlie', edit: (f, s) => ({ ...f, [b]: f[b] + 'charlie'.slice(0, s), [a]: 'charlie'.slice(s) + f[a], cursor: 7 - s }) },
        {
          keys: 'delta',
          edit: (f, s) => ({ ...f, [a]: f[a].slice(0, f.cursor) + 'delta'.slice(0, s) + f[a].slice(f.cursor), [b]: 'delta'.slice(s) + f[b] }),
        },
      ],
    };
    let files;
    await waitFor('every key on disk', () => {
      files = { [a]: readVellum(profile, a), [b]: readVellum(profile, b) };
      return explained({ [a]: files[a], [b]: files[b] }, roads);
    }, { timeout: 30000, interval: 250 }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(files)}`));
  } finally {
    stopSpinner();
  }
});

// Leaving a dirty local file asks first; what is typed once the question is answered, while the next file is
// still read (held by the core for a moment), begins that file. A saved file keeps only the keys typed before
// its text was taken for the save.
test('no key typed after the unsaved-changes answer is lost while the next local file is read', { timeout: 120000 }, async () => {
  const files = {};
  const { driver } = await startTyping('switch-local', launches, profiles, {
    args: (p) => {
      files.two = p.localFile('two.txt', 'two\n');
      files.one = p.localFile('one.txt', 'one\n');
      return [files.two, files.one];
    },
    opened: async (d) => (await documentPath(d)).endsWith('one.txt'),
    env: { TARNWICK_TEST_FILE_READ_HOLD_MS: String(HOLD_MS) },
  });
  const editorText = () => driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent).join("\\n")');
  const opened = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!opened) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
  await paneSettled(driver);
  await driver.findElement({ css: '.cm-content' }).click();
  await waitFor('the editor focused', () => driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));

  // Opens `name` from its card while the editor keeps the keyboard, answers the question, types at once.
  // `before`: the editor's text once the keys typed before the click have all arrived.
  const leave = async (name, before, answer, keys) => {
    await waitFor('the keys typed before the click', async () => (await editorText()) === before, { timeout: 5000 });
    const card = `[data-testid="sidebar-file-card"][data-sidebar-path$="/${name}"] button`;
    await waitFor(`the card of ${name}`, async () => (await driver.findElements({ css: card })).length > 0, { timeout: 15000 });
    await driver.executeScript('setTimeout(() => document.querySelector(arguments[0]).click(), 0)', card);
    const button = await waitFor(`the question's ${answer}`, async () => (await driver.findElements({
      xpath: `//*[@data-testid="unsaved-changes-dialog"]//button[normalize-space(.)="${answer}"]`,
    }))[0], { timeout: 15000 });
    await button.click();
    await xdotool('type', '--delay', '5', keys);
    if (answer === 'Cancel') return;
    await waitFor(`${name} open`, async () => (await documentPath(driver)).endsWith(name), { timeout: 15000 });
  };

  await xdotool('key', 'ctrl+End');
  await xdotool('type', '--delay', '5', 'dropped');
  await leave('two.txt', 'one\ndropped', 'Discard', 'xray');
  await waitFor('the keys begin two.txt', async () => (await editorText()) === 'xraytwo\n', { timeout: 5000 })
    .catch(async (e) => assert.fail(`${e.message}: ${JSON.stringify(await editorText())}`));
  assert.equal(readFileSync(files.one, 'utf8'), 'one\n', 'Discard wrote nothing');

  await xdotool('type', '--delay', '5', 'kept');
  await leave('one.txt', 'xraykepttwo\n', 'Save', 'yank');
  let seen;
  await waitFor('every key in one of the files', async () => {
    seen = { two: readFileSync(files.two, 'utf8'), one: await editorText() };
    return [...'yank', ''].some((_, s) => seen.two === `xraykept${'yank'.slice(0, s)}two\n` && seen.one === `${'yank'.slice(s)}one\n`);
  }, { timeout: 5000 }).catch((e) => assert.fail(`${e.message}: ${JSON.stringify(seen)}`));

  // Cancel keeps the file open: the keys typed after the answer stay in it.
  await xdotool('key', 'ctrl+End');
  await xdotool('type', '--delay', '5', 'q');
  await leave('two.txt', `${seen.one}q`, 'Cancel', 'zulu');
  await waitFor('the keys stay in one.txt', async () => (await editorText()) === `${seen.one}qzulu`, { timeout: 5000 })
    .catch(async (e) => assert.fail(`${e.message}: ${JSON.stringify(await editorText())}`));
  assert.ok((await documentPath(driver)).endsWith('one.txt'), 'one.txt still open');
});
