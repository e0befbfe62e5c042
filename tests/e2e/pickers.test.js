// The status-bar pickers and the settings in the real window: the indentation choice reaches the bytes a Tab
// key writes, the pickers answer the keys every such list does, the language search finds ids, labels and file
// extensions, every select box is readable in the dark theme, and nothing offers a feature that is not built.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { launchReady, stopLaunch, waitFor, cleanedUpAfterAll, mainData } from './lib/harness.js';
import { press, screenshot, withShotOnFailure } from './lib/window.js';

const { launches, profiles, newProfile } = cleanedUpAfterAll();

const stop = (app) => stopLaunch(app, launches);
const filesDir = mkdtempSync(path.join(os.tmpdir(), 'tarnwick-e2e-pickers-files-'));
function localFile(name, content) {
  const file = path.join(filesDir, name);
  writeFileSync(file, content);
  return file;
}

const byTestId = (driver, id) => driver.findElement({ css: `[data-testid="${id}"]` });
const text = (driver, id) => driver.executeScript(`return document.querySelector('[data-testid="${id}"]')?.textContent.trim() ?? null`);
const activeDialog = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');
const focusedLabel = (driver) => driver.executeScript('return document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName');

async function choose(driver, selectLabel, optionText) {
  const select = await driver.findElement({ css: `select[aria-label="${selectLabel}"]` });
  await select.findElement({ xpath: `.//option[normalize-space()="${optionText}"]` }).click();
}

async function openLocal(profile, file) {
  const app = await launchReady(profile, launches, { args: [file] });
  await waitFor('the local file open', async () => (await mainData(app.driver)).documentPath?.endsWith(path.basename(file)));
  return app;
}

async function openPicker(driver, button, id) {
  await byTestId(driver, button).click();
  await waitFor(`the ${id}`, async () => (await activeDialog(driver)) === id);
}

async function closeWithEscape(driver) {
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the dialog closed', async () => (await activeDialog(driver)) === '');
}

test('the indentation choice decides what a Tab key writes: tab, spaces 4 and detected from the text', { timeout: 150000 }, async () => {
  const profile = newProfile('pickers-indent');
  const cases = [
    { name: 'tab.txt', content: 'x\n', pick: ['Tab'], label: 'Tab: 2', written: 'x\n\t' },
    { name: 'spaces.txt', content: 'x\n', pick: ['Spaces', ['Indent Size', '4']], label: 'Spaces: 4', written: 'x\n    ' },
    { name: 'detect.txt', content: 'a\n   b\n      c\n', pick: ['Detect from content'], label: 'Spaces: 3', written: 'a\n   b\n      c\n   ' },
    // Detected tabs come with the width 1 that detection gives them.
    { name: 'detect-tabs.txt', content: 'a\n\tb\n', pick: ['Detect from content'], label: 'Tab: 1', written: 'a\n\tb\n\t' },
  ];
  for (const c of cases) {
    const file = localFile(c.name, c.content);
    const app = await openLocal(profile, file);
    const { driver } = app;
    await withShotOnFailure(driver, `pickers-indent-${c.name}`, async () => {
      assert.equal(await text(driver, 'status-indentation'), 'Spaces: 2', 'the default first');
      await openPicker(driver, 'status-indentation', 'indentation-picker');
      const [mode, size] = c.pick;
      await choose(driver, 'Indentation', mode);
      if (size) await choose(driver, ...size);
      if ((await activeDialog(driver)) !== '') await closeWithEscape(driver);
      await waitFor(`the label ${c.label}`, async () => (await text(driver, 'status-indentation')) === c.label);
      await driver.findElement({ css: '.cm-content' }).click();
      await press(driver, Key.CONTROL, Key.END);
      await driver.actions().sendKeys(Key.TAB).perform();
      await press(driver, Key.CONTROL, 's');
      await waitFor(`${c.name} written with its indentation`, () => readFileSync(file, 'utf8') === c.written, { timeout: 15000 });
    });
    await stop(app);
  }
});

test('pickers: the arrows move, Enter picks, Escape closes; the language search finds ids, labels and extensions', { timeout: 120000 }, async () => {
  const profile = newProfile('pickers-keys');
  const app = await openLocal(profile, localFile('keys.txt', 'plain words\n'));
  const { driver } = app;
  await withShotOnFailure(driver, 'pickers-keys', async () => {
    const language = async () => (await mainData(driver)).language;
    // The best match is highlighted: Enter takes it.
    for (const [query, id] of [['ts', 'typescript'], ['md', 'markdown'], ['yml', 'yaml'], ['js', 'javascript']]) {
      await openPicker(driver, 'status-language', 'language-picker');
      assert.equal(await focusedLabel(driver), 'Search language');
      await driver.actions().sendKeys(query, Key.ENTER).perform();
      await waitFor(`"${query}" picking ${id}`, async () => (await language()) === id && (await activeDialog(driver)) === '');
    }
    // Down moves the highlight to the next match ("js": JavaScript, then JSON), Up moves back to "Auto Detect".
    await openPicker(driver, 'status-language', 'language-picker');
    await driver.actions().sendKeys('js', Key.ARROW_DOWN).perform();
    const highlighted = () => driver.executeScript('return document.querySelector("[data-testid=language-picker] [data-cursor]")?.id');
    await waitFor('JSON highlighted', async () => (await highlighted()) === 'language-option-json');
    await screenshot(driver, 'pickers-language-highlight');
    await driver.actions().sendKeys(Key.ENTER).perform();
    await waitFor('JSON picked', async () => (await language()) === 'json');
    await openPicker(driver, 'status-language', 'language-picker');
    await driver.actions().sendKeys('js', Key.ARROW_UP, Key.ARROW_UP).perform();
    await waitFor('Auto Detect highlighted', async () => (await highlighted()) === 'language-option-auto');
    await closeWithEscape(driver);
    assert.equal(await language(), 'json', 'Escape picks nothing');

    // The select boxes of the other pickers take the focus and answer the arrows; Escape closes them.
    await openPicker(driver, 'status-eol', 'eol-picker');
    await waitFor('the line-ending box focused', async () => (await focusedLabel(driver)) === 'Line ending');
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor('CRLF chosen by key', async () => (await text(driver, 'status-eol')) === 'CRLF');
    await closeWithEscape(driver);
    await openPicker(driver, 'status-indentation', 'indentation-picker');
    await waitFor('the indentation box focused', async () => (await focusedLabel(driver)) === 'Indentation');
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor('spaces chosen by key', async () => (await driver.findElements({ css: 'select[aria-label="Indent Size"]' })).length === 1);
    await closeWithEscape(driver);
    await openPicker(driver, 'status-encoding', 'encoding-picker');
    await waitFor('the encoding box focused', async () => (await focusedLabel(driver)) === 'Character encoding');
    await driver.actions().sendKeys(Key.ARROW_DOWN).perform();
    await waitFor('another encoding selected by key', () =>
      driver.executeScript('return document.querySelector("select[aria-label=\'Character encoding\']").value === "utf-8-bom"'));
    await closeWithEscape(driver);
  });
  await stop(app);
});

// Every select box on the page, by its label, with its computed colours resolved to sRGB by a canvas (the
// engine reports oklch() as it was written).
const selectColours = (driver) => driver.executeScript(`
  const ctx = document.createElement('canvas').getContext('2d');
  const rgb = (colour) => {
    ctx.clearRect(0, 0, 1, 1);
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, 1, 1);
    return [...ctx.getImageData(0, 0, 1, 1).data].slice(0, 3);
  };
  return [...document.querySelectorAll('select')].map((s) => {
    const style = getComputedStyle(s);
    return { label: s.getAttribute('aria-label'), scheme: style.colorScheme, color: rgb(style.color), background: rgb(style.backgroundColor) };
  });`);

// Relative luminance of an sRGB triple.
function luminance(channels) {
  const [r, g, b] = channels.map((v) => {
    const c = v / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

function assertReadable(colours, dark, where) {
  assert.ok(colours.length > 0, `select boxes in ${where}`);
  for (const c of colours) {
    const text = luminance(c.color);
    const back = luminance(c.background);
    assert.equal(c.scheme, dark ? 'dark' : 'light', `${where}: "${c.label}" color-scheme ${JSON.stringify(c)}`);
    assert.ok(dark ? text > back : text < back, `${where}: "${c.label}" text stands out from its box ${JSON.stringify(c)}`);
    assert.ok((Math.max(text, back) + 0.05) / (Math.min(text, back) + 0.05) >= 4.5, `${where}: "${c.label}" contrast ${JSON.stringify(c)}`);
  }
}

test('every select box of the settings and the pickers is readable in both themes', { timeout: 120000 }, async () => {
  const profile = newProfile('pickers-theme');
  const app = await openLocal(profile, localFile('theme.txt', 'x\n'));
  const { driver } = app;
  const isDark = () => driver.executeScript('return document.documentElement.classList.contains("dark")');
  await withShotOnFailure(driver, 'pickers-theme', async () => {
    for (const dark of [true, false]) {
      if ((await isDark()) !== dark) await driver.findElement({ css: 'button[aria-label="Toggle theme"]' }).click();
      await waitFor(`the ${dark ? 'dark' : 'light'} theme`, async () => (await isDark()) === dark);
      const theme = dark ? 'dark' : 'light';
      await press(driver, Key.CONTROL, ',');
      await waitFor('the settings dialog', async () => (await activeDialog(driver)) === 'settings-dialog');
      const sections = await driver.findElements({ xpath: '//nav[@aria-label="Settings sections"]//button' });
      for (const [i, section] of sections.entries()) {
        const name = (await section.getText()).trim();
        await section.click();
        const colours = await selectColours(driver);
        if (colours.length) assertReadable(colours, dark, `Settings ${name} (${theme})`);
        if (i === 0 || colours.length) await screenshot(driver, `pickers-settings-${name.toLowerCase()}-${theme}`);
      }
      await closeWithEscape(driver);
      for (const [button, id] of [['status-eol', 'eol-picker'], ['status-encoding', 'encoding-picker'], ['status-indentation', 'indentation-picker']]) {
        await openPicker(driver, button, id);
        assertReadable(await selectColours(driver), dark, `${id} (${theme})`);
        await closeWithEscape(driver);
      }
    }
  });
  await stop(app);
});

test('buttons and shortcut rows appear with their features: preview, transformations, table', { timeout: 90000 }, async () => {
  const profile = newProfile('pickers-features');
  const app = await openLocal(profile, localFile('notes.md', '# Title\n\nsome text\n'));
  const { driver } = app;
  await withShotOnFailure(driver, 'pickers-features', async () => {
    await waitFor('markdown', async () => (await mainData(driver)).language === 'markdown');
    const buttons = await driver.executeScript(
      'return [...document.querySelectorAll("[data-testid=action-bar] button")].map((b) => b.getAttribute("aria-label"))');
    assert.ok(['Toggle Preview', 'Copy content', 'Transformations'].every((b) => buttons.includes(b)), `${buttons}`);
    await driver.findElement({ xpath: '//button[normalize-space()="Help"]' }).click();
    await driver.findElement({ xpath: '//*[@role="menuitem"][.//text()[normalize-space()="Keyboard Shortcuts..."]]' }).click();
    await waitFor('the shortcuts dialog', async () => (await activeDialog(driver)) === 'shortcuts-dialog');
    const rows = await driver.executeScript('return document.querySelector("[data-testid=shortcuts-dialog]").textContent');
    assert.ok(rows.includes('Save As') && rows.includes('Open Transformations') && rows.includes('CSV Table'), rows);
  });
  await stop(app);
});
