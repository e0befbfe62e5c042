// What a user meets every day, in the real window with the X keyboard: an error toast shows its whole message,
// the text of the current find match stays readable in both themes, Ctrl+H over a typed find term keeps it, the
// table's insert keys reach the page under the window manager's default bindings, and a vanished notes folder
// is named in the user's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { cleanedUpAfterAll, launchReady, mainData, run, stopLaunch, visibleWindows, waitFor, windowOf } from './lib/harness.js';
import { launchOnCsv, openTable, tableData } from './lib/csv-table.js';
import { notesDir } from './lib/notes.js';
import { press, withShotOnFailure } from './lib/window.js';
import { typeKeys } from './lib/x-keyboard.js';

const { launches, newProfile } = cleanedUpAfterAll();

const toastTexts = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim())');

// Keys from the X keyboard, into the window's focused element.
async function xKey(xid, key) {
  await run('xdotool', ['windowactivate', '--sync', xid]);
  await run('xdotool', ['key', key]);
}

async function openLocal(profile, name, content) {
  const file = profile.localFile(name, content);
  const app = await launchReady(profile, launches, { args: [file] });
  await waitFor(`${name} open`, async () => (await mainData(app.driver)).documentPath === file, { timeout: 20000 });
  const xid = await windowOf(app);
  await run('xdotool', ['windowactivate', '--sync', xid]);
  await app.driver.findElement({ css: '.cm-content' }).click();
  return { app, driver: app.driver, xid };
}

test('an error toast shows its whole message, wrapped inside the toast', { timeout: 90000 }, async () => {
  const profile = newProfile('daily-toast');
  const { app, driver, xid } = await openLocal(profile, 'bad.json', '{"a": [1,, 2]}');
  await withShotOnFailure(driver, 'daily-toast', async () => {
    await xKey(xid, 'ctrl+k');
    await waitFor('the palette', () => driver.executeScript('return document.activeElement?.dataset.testid === "transformations-search"'));
    await typeKeys('validate json', 20);
    await waitFor('Validate JSON first', () => driver.executeScript(
      'return document.querySelector("[data-testid=transformations-palette] [data-transformation-id]")?.dataset.transformationId === "json.validate"'));
    await xKey(xid, 'Return');
    const shown = await waitFor('the error toast', async () => {
      const seen = await driver.executeScript(`const t = [...document.querySelectorAll('[data-sonner-toast][data-type=error]')]
        .find((e) => e.textContent.includes('Invalid JSON'));
      const body = [...(t?.querySelectorAll('button') ?? [])].find((b) => b.textContent.includes('Invalid JSON'));
      if (!body) return null;
      const inner = body.getBoundingClientRect();
      const outer = t.getBoundingClientRect();
      return { text: body.textContent.trim(), cut: body.scrollWidth > body.clientWidth + 1 || body.scrollHeight > body.clientHeight + 1,
        inside: inner.left >= outer.left - 1 && inner.right <= outer.right + 1 && inner.top >= outer.top - 1 && inner.bottom <= outer.bottom + 1 };`);
      return seen;
    });
    // The position is the useful part, and it comes last.
    assert.match(shown.text, /^Invalid JSON.*line 1.*column \d+/);
    assert.deepEqual({ cut: shown.cut, inside: shown.inside }, { cut: false, inside: true }, shown.text);
  });
  await stopLaunch(app, launches);
});

// Colours as the window computes them, laid over what lies below; the WCAG contrast of text and ground.
function parseColour(css) {
  const [r, g, b, a = 1] = css.match(/[\d.]+/g).map(Number);
  return { rgb: [r, g, b], a };
}
const over = (top, below) => top.rgb.map((c, i) => c * top.a + below[i] * (1 - top.a));
function luminance(rgb) {
  const [r, g, b] = rgb.map((c) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
const contrast = (a, b) => {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
};

for (const theme of ['dark', 'light']) {
  test(`the current find match is readable in the ${theme} theme: every token in it reaches 4.5:1`, { timeout: 90000 }, async () => {
    const profile = newProfile(`daily-match-${theme}`);
    profile.storeSetting('theme', theme);
    const line = 'let quince = "quince" + 42; // quince';
    const { app, driver, xid } = await openLocal(profile, 'fruit.js', `${line}\n`);
    await withShotOnFailure(driver, `daily-match-${theme}`, async () => {
      await waitFor('the tokens highlighted', () => driver.executeScript('return document.querySelectorAll(".cm-line span").length > 4'));
      await xKey(xid, 'ctrl+f');
      await waitFor('the find field focused', () => driver.executeScript('return document.activeElement?.dataset.testid === "find-input"'));
      await driver.actions().sendKeys('quince = "quince" + 42; // quince').perform();
      await waitFor('one match', async () => (await driver.executeScript(
        'return document.querySelector("[data-testid=find-match-count]")?.textContent.trim()'))?.includes('1'));
      await driver.actions().sendKeys(Key.ENTER).perform();
      const seen = await waitFor('the selected match', () => driver.executeScript(`
        const match = document.querySelector('.cm-searchMatch-selected');
        if (!match) return null;
        const line = match.closest('.cm-line');
        const walker = document.createTreeWalker(match, NodeFilter.SHOW_TEXT);
        const texts = [];
        for (let n = walker.nextNode(); n; n = walker.nextNode()) {
          if (n.textContent.trim()) texts.push({ text: n.textContent, colour: getComputedStyle(n.parentElement).color });
        }
        return { texts, match: getComputedStyle(match).backgroundColor, line: getComputedStyle(line).backgroundColor,
          editor: getComputedStyle(document.querySelector('.cm-editor')).backgroundColor };`));
      const ground = over(parseColour(seen.match), over(parseColour(seen.line), parseColour(seen.editor).rgb));
      const ratios = seen.texts.map(({ text, colour }) => ({ text, ratio: Number(contrast(over(parseColour(colour), ground), ground).toFixed(2)) }));
      assert.ok(seen.texts.length >= 4, `the match spans several tokens: ${JSON.stringify(seen.texts)}`);
      assert.deepEqual(ratios.filter((r) => r.ratio < 4.5), [], JSON.stringify(ratios));
    });
    await stopLaunch(app, launches);
  });
}

test('Ctrl+H over a typed find term keeps the term and its count, and shows the replace field', { timeout: 90000 }, async () => {
  const profile = newProfile('daily-replace');
  const { app, driver, xid } = await openLocal(profile, 'foo.txt', 'foo bar\nfoo\nbar foo\nfoo\n');
  await withShotOnFailure(driver, 'daily-replace', async () => {
    await xKey(xid, 'ctrl+f');
    await waitFor('the find field focused', () => driver.executeScript('return document.activeElement?.dataset.testid === "find-input"'));
    await typeKeys('foo', 40);
    const count = () => driver.executeScript('return document.querySelector("[data-testid=find-match-count]")?.textContent.trim()');
    await waitFor('1 of 4', async () => /1\D+4/.test(await count()));
    await xKey(xid, 'ctrl+h');
    await waitFor('the replace field', () => driver.executeScript('return !!document.querySelector("[data-testid=replace-input]")'));
    const after = await driver.executeScript('return document.querySelector("[data-testid=find-input]").value');
    assert.equal(after, 'foo');
    await waitFor('still 4 matches', async () => /\b4\b/.test(await count()));
  });
  await stopLaunch(app, launches);
});

test('the table inserts rows and columns with Ctrl+Shift+Arrow from the X keyboard under the default window manager', { timeout: 100000 }, async () => {
  const profile = newProfile('daily-table-keys');
  const file = profile.localFile('grid.csv', 'a,b\n1,2\n3,4\n');
  const app = await launchOnCsv(profile, launches, file);
  const { driver } = app;
  const xid = await windowOf(app);
  await withShotOnFailure(driver, 'daily-table-keys', async () => {
    await openTable(driver, 2);
    const shape = async () => {
      const t = await tableData(driver);
      return `${t?.rows}x${t?.cols}`;
    };
    for (const [key, expected] of [['ctrl+shift+Down', '3x2'], ['ctrl+shift+Up', '4x2'], ['ctrl+shift+Right', '4x3'], ['ctrl+shift+Left', '4x4']]) {
      await xKey(xid, key);
      await waitFor(`${key} to give ${expected}`, async () => {
        const now = await shape();
        if (now === expected) return true;
        throw new Error(`the table is ${now}`);
      });
    }
    // The window stayed where the user sees it.
    assert.ok((await visibleWindows()).includes(xid), 'the window is still on the screen');
  });
  await stopLaunch(app, launches);
});

test('a vellum whose notes folder vanished says so and points to Save As', { timeout: 90000 }, async () => {
  const profile = newProfile('daily-notes-gone');
  const dir = notesDir(profile);
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, 'note.txt');
  writeFileSync(file, 'kept text\n');
  const app = await launchReady(profile, launches, { args: [file] });
  const { driver } = app;
  await withShotOnFailure(driver, 'daily-notes-gone', async () => {
    await waitFor('the vellum open', async () => (await mainData(driver)).documentPath === file, { timeout: 20000 });
    const xid = await windowOf(app);
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await driver.findElement({ css: '.cm-content' }).click();
    await press(driver, Key.CONTROL, Key.END);
    rmSync(dir, { recursive: true, force: true });
    await typeKeys('more', 30);
    const message = await waitFor('the autosave failure', async () =>
      (await toastTexts(driver)).find((t) => /notes folder|document directory/i.test(t)), { timeout: 20000 });
    assert.equal(message, 'The notes folder is gone, so this vellum cannot be saved. Use Save As to keep the text.');
  });
  await stopLaunch(app, launches);
});
