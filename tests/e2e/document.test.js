// The main road of a document in the real window: untitled text becoming a vellum, closing right after
// typing, switching documents, local files in their own line ending and encoding, and the last document
// reopened at start-up. Files come in through the command line (external open); saves go through the menu
// events that the menus and shortcuts send.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, call, fire, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { notesDir, readVellum, vellums } from './lib/notes.js';

const { launches, profiles } = cleanedUpAfterAll();

async function start(name, { profile, args = [] } = {}) {
  if (!profile) {
    profile = new Profile(name);
    profiles.push(profile);
  }
  const app = await Launch.start(profile, { args });
  launches.push(app);
  return { profile, app, driver: app.driver };
}


const pageState = (driver) =>
  driver.executeScript(`const m = document.querySelector('main');
    return m && { key: m.dataset.documentKey, path: m.dataset.documentPath, eol: m.dataset.eol, encoding: m.dataset.encoding,
      dirty: m.dataset.dirty, text: [...document.querySelectorAll('.cm-content .cm-line')].map((l) => l.textContent).join('\\n') };`);

async function focusEditorEnd(driver) {
  await waitFor('the editor to mount', () => driver.executeScript('return !!document.querySelector(".cm-content")'));
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
}

const emitEvent = (driver, event, payload = null) => call(driver, 'plugin:event|emit', { event, payload });

// The view is rebuilt when the text is bound to its new file; typing goes on once it has the focus again.
const adopted = (driver, name) =>
  waitFor('the page to adopt the vellum', async () =>
    (await pageState(driver)).path.endsWith(name) &&
    driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));

async function waitForVellum(profile, expected, what) {
  return waitFor(what, () => {
    const names = vellums(profile);
    return names.length === 1 && readVellum(profile, names[0]) === expected && names[0];
  }, { timeout: 15000 });
}

// Autosave asks 1.5 s after the last edit; prose gets the default stem until the prose namer lands.
test('typed untitled text becomes a vellum with exactly that text, and later typing is saved again', { timeout: 90000 }, async () => {
  const { profile, driver } = await start('untitled');
  await focusEditorEnd(driver);
  await driver.actions().sendKeys('SELECT id FROM users;').perform();
  const name = await waitForVellum(profile, 'SELECT id FROM users;', 'a vellum holding the typed text');
  await adopted(driver, name);
  await driver.actions().sendKeys(Key.ENTER, 'more').perform();
  await waitFor('the further typing on disk', () => readVellum(profile, name) === 'SELECT id FROM users;\nmore', { timeout: 15000 });
  assert.deepEqual(vellums(profile), [name], 'the same vellum was written again, no second one');
});

test('closing right after typing leaves the last keystrokes on disk; a close that cannot save keeps the window', { timeout: 90000 }, async () => {
  const { profile, app, driver } = await start('close');
  await focusEditorEnd(driver);
  await driver.actions().sendKeys('first words').perform();
  const name = await waitForVellum(profile, 'first words', 'the first vellum save');
  await adopted(driver, name);

  // A folder where the vellum was makes every write fail: the close must refuse and say why.
  await driver.actions().sendKeys(' lost?').perform();
  const file = path.join(notesDir(profile), name);
  rmSync(file);
  mkdirSync(file);
  const closeButton = () => driver.findElement({ css: 'button[aria-label="Close"]' });
  await (await closeButton()).click();
  const message = await waitFor('the refused close to show its message', () =>
    driver.executeScript('return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim()).join(" | ")'));
  assert.ok(message.length > 0, 'the refusal is shown');
  assert.ok(await driver.executeScript('return !!document.querySelector(".cm-content")'), 'the window is still open');
  rmSync(file, { recursive: true });

  await focusEditorEnd(driver);
  await driver.actions().sendKeys(' and the last ones').perform();
  await (await closeButton()).click();
  await app.waitForProgramExit();
  assert.equal(readFileSync(file, 'utf8'), 'first words lost? and the last ones');
});

const recentEntry = async (driver, suffix) => {
  const recent = await call(driver, 'get_recent_files', { limit: 50 });
  return recent.body.find((r) => r.path.endsWith(suffix));
};

test('switching away from a vellum with unsaved edits puts them on disk before the other document shows', { timeout: 90000 }, async () => {
  const profile = new Profile('switch');
  profiles.push(profile);
  const other = profile.localFile('other.txt', 'the other document\n');
  const { driver } = await start('switch', { profile, args: [other] });
  await waitFor('the command-line file to open', async () => (await pageState(driver))?.path === other);
  await emitEvent(driver, 'menu://new-file');
  await waitFor('a new untitled document', async () => (await pageState(driver)).key.startsWith('untitled:'));
  await focusEditorEnd(driver);
  await driver.actions().sendKeys('vellum text').perform();
  const name = await waitForVellum(profile, 'vellum text', 'the vellum');
  await adopted(driver, name);
  const target = await recentEntry(driver, 'other.txt');
  assert.ok(target, 'the command-line file is tracked');

  await driver.actions().sendKeys(' edited').perform();
  await emitEvent(driver, 'files://open-path', {
    documentId: target.document_id, documentGeneration: target.document_generation, path: target.path, source: 'local', lineNumber: null,
  });
  await waitFor('the other document to show', async () => (await pageState(driver)).path === other, { interval: 20 });
  assert.equal(readVellum(profile, name), 'vellum text edited', 'the edits were on disk when the other document showed');
  assert.equal((await pageState(driver)).text, 'the other document\n');
});

// Windows-1252 with CRLF: "café" and a euro sign are single bytes that UTF-8 cannot read.
const LEGACY = Buffer.from([0x63, 0x61, 0x66, 0xe9, 0x0d, 0x0a, 0x80, 0x35, 0x0d, 0x0a]);

async function acceptEncoding(driver, expectedText) {
  await waitFor('the encoding question', async () =>
    String(await driver.executeScript('return document.querySelector("[data-testid=encoding-confirm-text]")?.textContent ?? ""')).includes(expectedText));
  const buttons = await driver.findElements({ xpath: '//button[starts-with(normalize-space(.), "Reopen as ")]' });
  assert.equal(buttons.length, 1);
  await buttons[0].click();
}

test('a CRLF Windows-1252 file keeps its line ending and encoding through an edit and Save; UTF-16 without BOM asks', { timeout: 90000 }, async () => {
  const profile = new Profile('legacy');
  profiles.push(profile);
  const legacy = profile.localFile('legacy.txt', LEGACY);
  const { app, driver } = await start('legacy', { profile, args: [legacy] });
  await acceptEncoding(driver, 'Reopen it as Windows-1252?');
  await waitFor('the file in the editor', async () => {
    const s = await pageState(driver);
    return s.path === legacy && s.text === 'café\n€5\n' && s.eol === 'crlf' && s.encoding === 'windows-1252';
  });
  await focusEditorEnd(driver);
  await driver.actions().sendKeys('x').perform();
  await waitFor('the edit to make the file dirty', async () => (await pageState(driver)).dirty === 'true');
  await emitEvent(driver, 'menu://save-file');
  await waitFor('the save to finish', async () => (await pageState(driver)).dirty === 'false');
  assert.deepEqual(readFileSync(legacy), Buffer.concat([LEGACY, Buffer.from('x')]));

  // UTF-16 LE without a byte-order mark: every unit carries a zero high byte.
  const wide = profile.localFile('wide.txt', Buffer.from('hi there\r\n', 'utf16le'));
  await app.stop();
  const again = await start('legacy', { profile, args: [wide] });
  await acceptEncoding(again.driver, 'This looks like UTF-16 LE without a byte-order mark.');
  await waitFor('the UTF-16 text', async () => {
    const s = await pageState(again.driver);
    return s.path === wide && s.text === 'hi there\n' && s.encoding === 'utf-16le' && s.eol === 'crlf';
  });
});

test('startup "last" reopens the last document; a file on the command line wins over it', { timeout: 120000 }, async () => {
  const profile = new Profile('last');
  profiles.push(profile);
  const first = profile.localFile('first.md', '# first\n');
  const second = profile.localFile('second.md', '# second\n');
  const one = await start('last', { profile, args: [first] });
  await waitFor('the first file', async () => (await pageState(one.driver))?.path === first);
  const set = await call(one.driver, 'set_app_setting', { key: 'startup_behavior', value: 'last' });
  assert.equal(set.status, 200);
  await one.app.stop();

  const two = await start('last', { profile });
  await waitFor('the last document to reopen', async () => (await pageState(two.driver))?.path === first);
  await two.app.stop();

  const three = await start('last', { profile, args: [second] });
  await waitFor('the command-line file', async () => (await pageState(three.driver))?.path === second);
  // Start-up is over once the page settles; the last document must not replace it afterwards.
  await new Promise((r) => setTimeout(r, 1500));
  assert.equal((await pageState(three.driver)).path, second);
});

test('a vellum created by the flush of a left document never binds the new one; an edit during an explicit Save reaches the disk at close', { timeout: 90000 }, async () => {
  const { profile, app, driver } = await start('races');
  await focusEditorEnd(driver);
  // New document before autosave asked: the flush turns the text into a vellum while the page moves on.
  await driver.actions().sendKeys('left behind').perform();
  await emitEvent(driver, 'menu://new-file');
  const leftName = await waitForVellum(profile, 'left behind', 'the flushed vellum');
  await waitFor('the new untitled document', async () => {
    const s = await pageState(driver);
    return s.key.startsWith('untitled:') && s.text === '';
  });
  await new Promise((r) => setTimeout(r, 1000));
  const fresh = await pageState(driver);
  assert.ok(fresh.key.startsWith('untitled:') && fresh.path === '', `the new document stays untitled: ${JSON.stringify(fresh)}`);

  await focusEditorEnd(driver);
  await driver.actions().sendKeys('second text').perform();
  const secondName = await waitFor('a second vellum', () => vellums(profile).find((n) => n !== leftName && readVellum(profile, n) === 'second text'), { timeout: 15000 });
  assert.equal(readVellum(profile, leftName), 'left behind', 'the first vellum was not overwritten');
  await adopted(driver, secondName);

  await driver.actions().sendKeys(' saved').perform();
  await emitEvent(driver, 'menu://save-file');
  await driver.actions().sendKeys(' and typed during the save').perform();
  await fire(driver, 'prepare_close');
  await app.waitForProgramExit();
  assert.equal(readVellum(profile, secondName), 'second text saved and typed during the save');
});

// Leaving a dirty local file (here for a new document; external opens take the same guard).
test('leaving a dirty local file asks, and each answer does what it says', { timeout: 90000 }, async () => {
  const profile = new Profile('guard');
  profiles.push(profile);
  const file = profile.localFile('draft.txt', 'original\n');
  const { driver } = await start('guard', { profile, args: [file] });
  await waitFor('the file to open', async () => (await pageState(driver))?.path === file);

  const answer = async (label) => {
    await emitEvent(driver, 'menu://new-file');
    const button = await waitFor(`the unsaved-changes dialog's ${label}`, async () => {
      const found = await driver.findElements({ xpath: `//*[@data-testid="unsaved-changes-dialog"]//button[normalize-space(.)="${label}"]` });
      return found[0];
    });
    await button.click();
  };
  const typeInto = async (text) => {
    await focusEditorEnd(driver);
    await driver.actions().sendKeys(text).perform();
    await waitFor('the file to be dirty', async () => (await pageState(driver)).dirty === 'true');
  };
  const reopen = async () => {
    const entry = await recentEntry(driver, 'draft.txt');
    await emitEvent(driver, 'files://open-path', {
      documentId: entry.document_id, documentGeneration: entry.document_generation, path: entry.path, source: 'local', lineNumber: null,
    });
    await waitFor('the file to open again', async () => (await pageState(driver)).path === file);
  };

  await typeInto('cancelled');
  await answer('Cancel');
  await waitFor('the dialog to close', async () => (await driver.findElements({ css: '[data-testid="unsaved-changes-dialog"]' })).length === 0);
  const kept = await pageState(driver);
  assert.equal(kept.path, file, 'Cancel stays on the file');
  assert.equal(kept.dirty, 'true', 'Cancel keeps the edits');

  await answer('Discard');
  await waitFor('a new untitled document after Discard', async () => (await pageState(driver)).key.startsWith('untitled:'));
  assert.equal(readFileSync(file, 'utf8'), 'original\n', 'Discard writes nothing');

  await reopen();
  await typeInto('saved');
  await answer('Save');
  await waitFor('a new untitled document after Save', async () => (await pageState(driver)).key.startsWith('untitled:'))
    .catch(async (e) => {
      const seen = await driver.executeScript(`return { toasts: [...document.querySelectorAll('[data-sonner-toast]')].map((t) => t.textContent.trim()),
        dialog: document.querySelector('[data-testid="unsaved-changes-dialog"]')?.textContent ?? null }`);
      throw new Error(`${e.message}; page ${JSON.stringify(await pageState(driver))}; ${JSON.stringify(seen)}`);
    });
  assert.equal(readFileSync(file, 'utf8'), 'original\nsaved');
});
