// Copy and cut reach the real X clipboard: a document of several pieces arrives whole in its own line
// ending, and a cut removes exactly what it put on the clipboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, waitFor, cleanedUpAfterAll } from './lib/harness.js';

const { launches, profiles } = cleanedUpAfterAll();

async function openLocal(name, text) {
  const profile = new Profile(name);
  profiles.push(profile);
  const dir = path.join(profile.root, 'local');
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.txt`);
  writeFileSync(file, text);
  const app = await Launch.start(profile, { args: [file] });
  launches.push(app);
  const { driver } = app;
  await waitFor('the command-line file to open', () =>
    driver.executeScript('return document.querySelector("main")?.dataset.documentPath'), { timeout: 20000 })
    .then((p) => assert.equal(p, file));
  return driver;
}

// The clipboard's text, or null while nobody owns it.
const clipboard = () => new Promise((resolve) => {
  execFile('xclip', ['-o', '-selection', 'clipboard', '-t', 'UTF8_STRING'], { maxBuffer: 64 << 20, timeout: 10000 },
    (err, stdout) => resolve(err ? null : stdout));
});

const copyButton = (driver) => driver.findElement({ css: 'button[aria-label="Copy content"]' });

test('Copy with nothing selected puts a document of several pieces on the clipboard whole, with its CRLF endings', { timeout: 120000 }, async () => {
  const lines = [];
  for (let i = 0; i < 60000; i++) lines.push(`line ${String(i).padStart(6, '0')} café 😀 ${'x'.repeat(40)}`);
  const text = lines.join('\r\n') + '\r\n';
  assert.ok(text.length > 3 * 1_048_576, 'spans several pieces');
  const driver = await openLocal('large', text);

  const button = await copyButton(driver);
  await waitFor('the copy button to be enabled', async () => (await button.getAttribute('aria-disabled')) === null, { timeout: 20000 });
  await button.click();
  const copied = await waitFor('the document on the clipboard', async () => {
    const now = await clipboard();
    return now?.length === text.length && now;
  }, { timeout: 30000, interval: 500 });
  assert.ok(copied === text, 'the clipboard holds the file’s text byte for byte');
});

test('Edit > Cut removes the selection and puts exactly it on the clipboard', { timeout: 90000 }, async () => {
  const driver = await openLocal('cut', 'alpha\nbeta\n');
  await driver.findElement({ css: '.cm-content' }).click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL)
    .keyDown(Key.SHIFT).sendKeys(Key.END).keyUp(Key.SHIFT).perform();
  await driver.findElement({ xpath: '//button[normalize-space()="Edit"]' }).click();
  await waitFor('the Edit menu', async () => (await driver.findElements({ css: '[role=menu]' })).length > 0);
  await driver.findElement({ xpath: '//*[@role="menuitem"][.//text()[normalize-space()="Cut"]]' }).click();

  await waitFor('the cut text on the clipboard', async () => (await clipboard()) === 'alpha');
  const lines = await driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent)');
  assert.deepEqual(lines, ['', 'beta', '']);
});
