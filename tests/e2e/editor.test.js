// The editor surface in the real window: typing, language detection, theme, and a very large text.
// One program launch serves every test of this file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, call, waitFor } from './lib/harness.js';

let profile;
let app;
let driver;

const lines = () => driver.executeScript('return [...document.querySelectorAll(".cm-content .cm-line")].map((l) => l.textContent)');
const activeLanguage = () => driver.executeScript('return document.querySelector("main")?.dataset.language');
const editorBackground = () => driver.executeScript('return getComputedStyle(document.querySelector(".cm-editor")).backgroundColor');
const isDark = () => driver.executeScript('return document.documentElement.classList.contains("dark")');

async function focusEditor() {
  await waitFor('the editor to mount', () => driver.executeScript('return !!document.querySelector(".cm-content")'));
  await driver.findElement({ css: '.cm-content' }).click();
}

async function clearEditor() {
  await focusEditor();
  await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.DELETE).perform();
  await waitFor('the editor to be empty', async () => (await lines()).join('') === '');
}

before(async () => {
  profile = new Profile('editor');
  app = await Launch.start(profile);
  driver = app.driver;
});

after(async () => {
  await app?.stop();
  profile?.remove();
});

test('editor: takes typing', { timeout: 30000 }, async () => {
  await clearEditor();
  await driver.actions().sendKeys('hello tarnwick', Key.ENTER, 'second line').perform();
  await waitFor('the typed text in the editor', async () => {
    const seen = await lines();
    return seen[0] === 'hello tarnwick' && seen[1] === 'second line';
  });
});

test('editor: an untitled text switches its language mode by detection', { timeout: 30000 }, async () => {
  await clearEditor();
  assert.equal(await activeLanguage(), 'text', 'an empty untitled document starts as plain text');
  // Bracket closing would double the typed closers: the text arrives as one input instead.
  await driver.executeScript(`
    const view = document.querySelector('.cm-content');
    const data = new DataTransfer();
    data.setData('text/plain', '{\\n  "name": "tarnwick",\\n  "items": [1, 2, 3],\\n  "nested": {"ok": true}\\n}\\n');
    view.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  `);
  await waitFor('detection to name the text JSON', async () => (await activeLanguage()) === 'json', { timeout: 8000 });
  // JSON highlighting: the property names carry a highlight class of their own.
  await waitFor('JSON highlighting', () =>
    driver.executeScript('return [...document.querySelectorAll(".cm-line span")].some((s) => s.textContent === \'"name"\' && s.className)'));
});

test('editor: a JSON text numbers its array elements and shows a swatch before a colour', { timeout: 30000 }, async () => {
  await clearEditor();
  await driver.executeScript(`
    const view = document.querySelector('.cm-content');
    const data = new DataTransfer();
    data.setData('text/plain', '{\\n  "colour": "#ff0000",\\n  "wrong": "#ggg",\\n  "items": ["a", "b", "c"]\\n}\\n');
    view.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
  `);
  await waitFor('detection to name the text JSON', async () => (await activeLanguage()) === 'json', { timeout: 8000 });
  await waitFor('index badges before the three elements', async () =>
    (await driver.executeScript('return [...document.querySelectorAll(".cm-json-array-index")].map((b) => b.textContent).join()')) === '0,1,2');
  // The real canvas decides what a colour is.
  const swatches = await driver.executeScript('return [...document.querySelectorAll(".cm-color-swatch")].map((s) => s.getAttribute("aria-label"))');
  assert.deepEqual(swatches, ['Color: #ff0000']);
});

test('editor: follows the dark class without a rebuild', { timeout: 30000 }, async () => {
  // Text typed by the tests before becomes a vellum a moment later, and the view is rebuilt for it: start on
  // a blank document and wait for a view that stays.
  await driver.findElement({ css: 'button[aria-label="New vellum"]' }).click();
  await waitFor('a blank untitled document', async () => (await lines()).join('') === '' &&
    driver.executeScript('return document.querySelector("main")?.dataset.documentPath === ""'));
  await focusEditor();
  await waitFor('a settled editor view', async () => {
    await driver.executeScript('document.querySelector(".cm-editor").dataset.marker = "settling"');
    await driver.sleep(300);
    return driver.executeScript('return document.querySelector(".cm-editor").dataset.marker === "settling"');
  });
  const marker = await driver.executeScript('const e = document.querySelector(".cm-editor"); e.dataset.marker = "same"; return e.dataset.marker');
  await driver.executeScript('document.documentElement.classList.add("dark")');
  await waitFor('the dark editor background', async () => (await editorBackground()) === 'rgb(27, 30, 38)');
  await driver.executeScript('document.documentElement.classList.remove("dark")');
  await waitFor('the light editor background', async () => (await editorBackground()) === 'rgb(255, 255, 255)');
  assert.equal(await driver.executeScript('return document.querySelector(".cm-editor").dataset.marker'), marker, 'the same editor element');
  const selection = await driver.executeScript('return getComputedStyle(document.documentElement).getPropertyValue("--ui-selection-bg").trim()');
  // A registered colour property reads back in its computed form.
  assert.equal(selection, 'rgb(197, 221, 255)', 'the light palette sets the page selection colour');
});

test('editor: follows the stored theme setting over the local copy', { timeout: 60000 }, async (t) => {
  const stored = await call(driver, 'set_app_setting', { key: 'theme', value: 'dark' });
  if (/ not found$/.test(String(stored.body))) {
    t.skip('the core has no settings commands yet');
    return;
  }
  assert.deepEqual(stored, { status: 200, body: null });
  await driver.executeScript('localStorage.setItem("theme", "light")');
  await driver.navigate().refresh();
  await waitFor('the page to correct the theme from the setting', isDark, { timeout: 15000 });
  assert.equal(await driver.executeScript('return localStorage.getItem("theme")'), 'dark', 'the local copy follows');
  await waitFor('the dark editor background', async () => (await editorBackground()) === 'rgb(27, 30, 38)');
  await call(driver, 'set_app_setting', { key: 'theme', value: 'light' });
  await driver.executeScript('localStorage.setItem("theme", "light"); document.documentElement.classList.remove("dark")');
});

test('editor: a 50 MB text pasted by script stays responsive', { timeout: 120000 }, async () => {
  await clearEditor();
  const length = await driver.executeScript(`
    const line = 'the quick brown fox jumps over the lazy dog 0123456789 '.repeat(2).slice(0, 99) + '\\n';
    const text = line.repeat(Math.ceil(50 * 1024 * 1024 / line.length));
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document.querySelector('.cm-content').dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return text.length;
  `);
  assert.ok(length >= 50 * 1024 * 1024);
  // The pasted text ends with a line break, so the cursor sits on an empty last line.
  await waitFor('the last line number of the pasted text in the gutter', () => driver.executeScript(
    'return [...document.querySelectorAll(".cm-lineNumbers .cm-gutterElement")].some((g) => g.textContent === String(arguments[0]))',
    Math.ceil(50 * 1024 * 1024 / 100) + 1), { timeout: 60000 });
  await focusEditor();
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.HOME).keyUp(Key.CONTROL).sendKeys('typed ').perform();
  await waitFor('typing at the top of the large text', async () => (await lines())[0]?.startsWith('typed the quick brown fox'), { timeout: 30000 });
  await clearEditor();
});
