// The page's shell in the real window: layout at the usual and the smallest size, menus by mouse and by key,
// the status bar and its pickers, the settings, about, rename, delete and unsaved-changes dialogs, the theme
// toggle across a restart, and every road to closing going through the page's close flow.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Launch, Profile, call, run, visibleWindows, waitFor, mainData } from './lib/harness.js';
import { clickClosingTheWindow } from './lib/window.js';

const SHOTS = process.env.E2E_SCREENSHOT_DIR || process.env.E2E_LOG_DIR || '/tmp';
const launches = [];
const profiles = [];
let profile;

after(async () => {
  for (const app of launches) await app.stop();
  for (const p of profiles) p.remove();
});

async function launch(p = profile, args = []) {
  const app = await Launch.start(p, { args });
  launches.push(app);
  await waitFor('the shell and the editor', () =>
    app.driver.executeScript('return !!document.querySelector("[data-testid=status-bar] [data-testid=status-language]") && !!document.querySelector(".cm-content")'),
  { timeout: 15000 });
  return app;
}

async function stop(app) {
  await app.stop();
  launches.splice(launches.indexOf(app), 1);
}

// Automatic update checks would reach for the network: one launch turns them off for the profile.
before(async () => {
  profile = new Profile('shell');
  profiles.push(profile);
  const app = await Launch.start(profile);
  launches.push(app);
  const set = await call(app.driver, 'set_app_setting', { key: 'automatic_update_checks', value: 'false' });
  assert.equal(set.status, 200, JSON.stringify(set));
  await stop(app);
});

async function screenshot(driver, name) {
  // A resize repaints on a later frame.
  await driver.executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 100)));');
  const png = await driver.takeScreenshot();
  mkdirSync(SHOTS, { recursive: true });
  const file = path.join(SHOTS, `shell-${name}.png`);
  writeFileSync(file, Buffer.from(png, 'base64'));
  return file;
}

async function resize(driver, width, height) {
  await driver.manage().window().setRect({ width, height });
  await waitFor(`a ${width}×${height} viewport`, () =>
    driver.executeScript(`return innerWidth <= ${width} && innerHeight <= ${height} && innerWidth >= ${width} - 20`));
}

const byTestId = (driver, id) => driver.findElement({ css: `[data-testid="${id}"]` });
const text = async (driver, id) => {
  const [element] = await driver.findElements({ css: `[data-testid="${id}"]` });
  return element ? element.getText() : null;
};
const menuItem = (driver, label) => driver.findElement({ xpath: `//*[@role="menuitem" or @role="menuitemcheckbox"][.//text()[normalize-space()="${label}"]]` });

async function clickMenu(driver, menu, item) {
  await driver.findElement({ xpath: `//button[normalize-space()="${menu}"]` }).click();
  await waitFor(`the ${menu} menu`, async () => (await driver.findElements({ css: '[role=menu]' })).length > 0);
  await (await menuItem(driver, item)).click();
}

const activeDialog = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[role=dialog]")].map((d) => d.dataset.testid).join(",")');

test('layout at 800×600 and at the 400×300 minimum: title bar, editor and status bar, nothing overflowing', { timeout: 60000 }, async () => {
  const app = await launch();
  const { driver } = app;
  for (const [w, h] of [[800, 600], [400, 300]]) {
    await resize(driver, w, h);
    const file = await screenshot(driver, `layout-${w}x${h}`);
    const box = await driver.executeScript(`
      const r = (sel) => { const e = document.querySelector(sel); if (!e) return null; const b = e.getBoundingClientRect();
        return { top: b.top, bottom: b.bottom, left: b.left, right: b.right, height: b.height }; };
      return { w: innerWidth, h: innerHeight, scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight,
        title: r('[data-testid=title-bar]'), editor: r('.cm-editor'), status: r('[data-testid=status-bar]'),
        close: r('button[aria-label=Close]'), language: r('[data-testid=status-language]') };`);
    assert.ok(box.scrollW <= box.w && box.scrollH <= box.h, `the page does not scroll (${file}): ${JSON.stringify(box)}`);
    assert.equal(box.title.top, 0);
    assert.equal(box.title.height, 40);
    assert.ok(box.editor.top >= box.title.bottom && box.editor.bottom <= box.status.top + 1 && box.editor.height > 50, JSON.stringify(box));
    assert.ok(Math.abs(box.status.bottom - box.h) <= 1, `status bar at the bottom: ${JSON.stringify(box.status)}`);
    assert.ok(box.close.right <= box.w, 'the close button stays inside the window');
    assert.ok(box.language.right <= box.w + 1, 'the language button stays inside the window');
  }
  await resize(driver, 800, 600);
  await stop(app);
});

const settings = async (driver) => (await call(driver, 'get_all_settings')).body;
const press = (driver, ...keys) => {
  const actions = driver.actions();
  for (const k of keys.slice(0, -1)) actions.keyDown(k);
  actions.sendKeys(keys[keys.length - 1]);
  for (const k of keys.slice(0, -1).reverse()) actions.keyUp(k);
  return actions.perform();
};
async function focusEditor(driver) {
  await driver.findElement({ css: '.cm-content' }).click();
}
async function closeWithEscape(driver) {
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the dialog to close', async () => (await activeDialog(driver)) === '');
}

test('menus and shortcuts run their actions; the about dialog names the program and its version', { timeout: 90000 }, async () => {
  const app = await launch();
  const { driver } = app;
  await focusEditor(driver);

  await clickMenu(driver, 'Help', 'About Tarnwick');
  await waitFor('the about dialog', async () => (await activeDialog(driver)) === 'about-dialog');
  assert.equal(await text(driver, 'about-app-name'), 'Tarnwick');
  assert.equal(await text(driver, 'about-version'), 'v0.4.0');
  await screenshot(driver, 'about');
  await closeWithEscape(driver);

  await clickMenu(driver, 'Edit', 'Word Wrap');
  await waitFor('word wrap on and stored', async () =>
    (await settings(driver)).word_wrap === 'true' && driver.executeScript('return !!document.querySelector(".cm-lineWrapping")'));
  await focusEditor(driver);
  await press(driver, Key.ALT, 'z');
  await waitFor('word wrap off again by Alt+Z', async () => (await settings(driver)).word_wrap === 'false');

  await press(driver, Key.CONTROL, '=');
  await waitFor('a larger font by Ctrl+=', async () => (await settings(driver)).font_size === '15');
  await clickMenu(driver, 'View', 'Reset Font Size');
  await waitFor('the font size reset from the menu', async () => (await settings(driver)).font_size === '14');

  await focusEditor(driver);
  await press(driver, Key.CONTROL, ',');
  await waitFor('the settings dialog by Ctrl+,', async () => (await activeDialog(driver)) === 'settings-dialog');
  await closeWithEscape(driver);

  await clickMenu(driver, 'Help', 'Keyboard Shortcuts...');
  await waitFor('the shortcuts dialog', async () => (await activeDialog(driver)) === 'shortcuts-dialog');
  await driver.actions().sendKeys('font').perform();
  const headings = await driver.executeScript('return [...document.querySelectorAll("[data-testid=shortcuts-dialog] h3")].map((h) => h.textContent)');
  assert.deepEqual(headings, ['View']);
  await closeWithEscape(driver);
  await stop(app);
});

test('the theme toggle persists across a restart, and the close button ends the program through the close flow', { timeout: 90000 }, async () => {
  let app = await launch();
  let dark = await app.driver.executeScript('return document.documentElement.classList.contains("dark")');
  await app.driver.findElement({ css: 'button[aria-label="Toggle theme"]' }).click();
  await waitFor('the stored theme', async () => (await settings(app.driver)).theme === (dark ? 'light' : 'dark'));
  await screenshot(app.driver, 'theme-toggled');
  await clickClosingTheWindow(await app.driver.findElement({ css: 'button[aria-label="Close"]' }));
  await app.waitForProgramExit();
  await stop(app);

  app = await launch();
  await waitFor('the toggled theme after the restart', () =>
    app.driver.executeScript(`return document.documentElement.classList.contains("dark") === ${!dark}`));
  await app.driver.findElement({ css: 'button[aria-label="Toggle theme"]' }).click();
  await waitFor('the theme back', async () => (await settings(app.driver)).theme === (dark ? 'dark' : 'light'));
  await stop(app);
});

async function choose(driver, selectLabel, optionText) {
  const select = await driver.findElement({ css: `select[aria-label="${selectLabel}"]` });
  await select.findElement({ xpath: `.//option[normalize-space()="${optionText}"]` }).click();
}

test('the settings dialog writes every setting the moment it changes', { timeout: 90000 }, async () => {
  const app = await launch();
  const { driver } = app;
  await clickMenu(driver, 'File', 'Settings...');
  await waitFor('the settings dialog', async () => (await activeDialog(driver)) === 'settings-dialog');
  await choose(driver, 'On startup', 'Reopen last file');
  await driver.findElement({ css: 'button[role=switch][aria-label="Confirm before deleting"]' }).click();
  await driver.findElement({ css: 'button[role=switch][aria-label="Automatically check for updates"]' }).click();
  await waitFor('the general pane written', async () => {
    const s = await settings(driver);
    return s.startup_behavior === 'last' && s.confirm_before_delete === 'false' && s.automatic_update_checks === 'true';
  });
  // Back off at once: the first automatic check waits 5 s.
  await driver.findElement({ css: 'button[role=switch][aria-label="Automatically check for updates"]' }).click();
  await driver.findElement({ xpath: '//nav[@aria-label="Settings sections"]//button[normalize-space()="Editor"]' }).click();
  await choose(driver, 'Indent mode', 'Tab');
  await choose(driver, 'Tab Width', '4');
  await choose(driver, 'Default line ending', 'CRLF (Windows)');
  await choose(driver, 'Default character encoding', 'UTF-16 LE');
  await screenshot(driver, 'settings-editor');
  await closeWithEscape(driver);
  const s = await waitFor('every setting written', async () => {
    const s = await settings(driver);
    return s.default_encoding === 'utf-16le' && s.automatic_update_checks === 'false' && s;
  });
  assert.deepEqual(
    [s.startup_behavior, s.confirm_before_delete, s.default_indent_mode, s.default_indent_size, s.default_line_ending],
    ['last', 'false', 'tab', '4', 'crlf'],
  );
  assert.equal(s.notes_root === undefined || typeof s.notes_root === 'string', true);
  // The other tests expect the defaults.
  for (const [key, value] of Object.entries({ startup_behavior: 'new', confirm_before_delete: 'true', default_indent_mode: 'spaces',
    default_indent_size: '2', default_line_ending: 'lf', default_encoding: 'utf-8' })) {
    await call(driver, 'set_app_setting', { key, value });
  }
  await stop(app);
});


test('the status bar shows position, counts, language, line ending, encoding and indentation; its pickers change them', { timeout: 90000 }, async () => {
  const file = profile.localFile('status.txt', 'alpha\nbeta\n');
  const app = await launch(profile, [file]);
  const { driver } = app;
  await waitFor('the local file open', async () => (await mainData(driver)).documentPath?.endsWith('status.txt'));
  assert.equal(await text(driver, 'status-eol'), 'LF');
  assert.equal(await text(driver, 'status-encoding'), 'UTF-8');
  assert.equal(await text(driver, 'status-indentation'), 'Spaces: 2');

  await focusEditor(driver);
  await press(driver, Key.CONTROL, Key.END);
  await driver.actions().sendKeys('    x').perform();
  await waitFor('position and counts', async () =>
    (await text(driver, 'status-position')) === 'Ln 3, Col 6' && (await text(driver, 'status-counts')) === 'Length 16, Lines 3');
  await press(driver, Key.SHIFT, Key.ARROW_LEFT);
  await press(driver, Key.SHIFT, Key.ARROW_LEFT);
  await waitFor('the selection size', async () => (await text(driver, 'status-selection')) === '(2 selected)');

  // Language: search by id, choose.
  await byTestId(driver, 'status-language').click();
  await waitFor('the language picker', async () => (await activeDialog(driver)) === 'language-picker');
  await driver.actions().sendKeys('json').perform();
  await driver.findElement({ css: '[data-testid=language-picker] [role=option][data-value=json]' }).click();
  await waitFor('the chosen language', async () =>
    (await mainData(driver)).language === 'json' && /(^|[^(])JSON$/.test(await text(driver, 'status-language')));
  await waitFor('the language picker closed', async () => (await activeDialog(driver)) === '');

  // Indentation: a fixed mode, then detection from the text.
  await byTestId(driver, 'status-indentation').click();
  await waitFor('the indentation picker', async () => (await activeDialog(driver)) === 'indentation-picker');
  await choose(driver, 'Indentation', 'Tab');
  await waitFor('tab indentation', async () => (await text(driver, 'status-indentation')) === 'Tab: 2');
  await choose(driver, 'Indentation', 'Detect from content');
  await waitFor('detected indentation', async () => (await text(driver, 'status-indentation')) === 'Spaces: 4');

  // Line ending: CRLF reaches the next save.
  await byTestId(driver, 'status-eol').click();
  await waitFor('the line-ending picker', async () => (await activeDialog(driver)) === 'eol-picker');
  await choose(driver, 'Line ending', 'CRLF (Windows)');
  await waitFor('CRLF shown', async () => (await text(driver, 'status-eol')) === 'CRLF');
  await screenshot(driver, 'eol-picker');
  await closeWithEscape(driver);
  await byTestId(driver, 'status-encoding').click();
  await waitFor('the encoding picker', async () => (await activeDialog(driver)) === 'encoding-picker');
  await closeWithEscape(driver);

  await clickMenu(driver, 'File', 'Save');
  await waitFor('the file saved with CRLF', () => readFileSync(file, 'utf8') === 'alpha\r\nbeta\r\n    x', { timeout: 15000 });
  await stop(app);
});

test('go to line moves the cursor and refuses numbers outside the document', { timeout: 60000 }, async () => {
  const file = profile.localFile('lines.txt', 'one\ntwo\nthree\nfour\n');
  const app = await launch(profile, [file]);
  const { driver } = app;
  await waitFor('the local file open', async () => (await mainData(driver)).documentPath?.endsWith('lines.txt'));
  await focusEditor(driver);
  await byTestId(driver, 'status-position').click();
  await waitFor('go to line', async () => (await activeDialog(driver)) === 'go-to-line');
  await driver.actions().sendKeys('9', Key.ENTER).perform();
  await waitFor('the error', async () => (await text(driver, 'go-to-line-error')) === 'Enter a valid number from 1 to 5.');
  await press(driver, Key.CONTROL, 'a');
  await driver.actions().sendKeys(' 3 ', Key.ENTER).perform();
  await waitFor('the cursor on line 3', async () => (await text(driver, 'status-position')) === 'Ln 3, Col 1');
  assert.equal(await activeDialog(driver), '');
  await clickMenu(driver, 'Edit', 'Go To Line...');
  await waitFor('go to line from the menu', async () => (await activeDialog(driver)) === 'go-to-line');
  await closeWithEscape(driver);
  await stop(app);
});

test('closing with an edited local file asks first: cancel keeps the window, discard closes it', { timeout: 90000 }, async () => {
  const file = profile.localFile('guarded.txt', 'keep me\n');
  const app = await launch(profile, [file]);
  try {
    const { driver } = app;
    await waitFor('the local file open', async () => (await mainData(driver)).documentPath?.endsWith('guarded.txt'));
    await focusEditor(driver);
    await driver.actions().sendKeys('edited ').perform();
    await waitFor('the dirty mark', async () => (await driver.findElements({ css: '[data-testid=dirty-mark]' })).length === 1);

    await driver.findElement({ css: 'button[aria-label="Close"]' }).click();
    await waitFor('the unsaved-changes dialog', async () => (await activeDialog(driver)) === 'unsaved-changes-dialog');
    assert.match(await text(driver, 'unsaved-changes-dialog'), /Do you want to save the changes you made to guarded\.txt\?/);
    await screenshot(driver, 'unsaved-changes');
    await driver.findElement({ xpath: '//*[@data-testid="unsaved-changes-dialog"]//button[normalize-space()="Cancel"]' }).click();
    await waitFor('the dialog gone', async () => (await activeDialog(driver)) === '');
    // No dialog may leave the page refusing pointer input behind it.
    assert.notEqual(await driver.executeScript('return getComputedStyle(document.body).pointerEvents'), 'none');
    const windows = await visibleWindows();
    assert.ok(windows.length >= 1, `the window stays: ${windows}`);

    // The window manager's close (Alt+F4 under openbox) takes the same road.
    const xid = windows[windows.length - 1];
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await run('xdotool', ['key', 'alt+F4']);
    await waitFor('the dialog again', async () => (await activeDialog(driver)) === 'unsaved-changes-dialog');
    await clickClosingTheWindow(
      await driver.findElement({ xpath: '//*[@data-testid="unsaved-changes-dialog"]//button[normalize-space()="Discard"]' }));
    await app.waitForProgramExit();
    assert.equal(readFileSync(file, 'utf8'), 'keep me\n', 'discarded edits never reach the file');
  } finally {
    await stop(app);  // also when the page hung: no window may stay on the screen for later tests
  }
});

// The window manager's close must not depend on a page that is not there or no longer answers.
async function closeByWindowManager() {
  const windows = await visibleWindows();
  const xid = windows[windows.length - 1];
  await run('xdotool', ['windowactivate', '--sync', xid]);
  await run('xdotool', ['key', 'alt+F4']);
}

test('the window manager closes a window whose page never started or stopped answering', { timeout: 90000 }, async () => {
  const missing = await launch();
  try {
    // Any document of the origin that is not the page: nothing on it listens for the close request.
    await missing.driver.get('tarnwick://localhost/logo.png');
    await waitFor('the image shown instead of the page', () => missing.driver.executeScript('return document.readyState === "complete" && location.pathname === "/logo.png"'));
    await closeByWindowManager();
    await missing.waitForProgramExit();
  } finally {
    await stop(missing);
  }

  const hung = await launch();
  try {
    // The loop starts after the script's answer is out (with a 0 ms timer it could start first and leave the
    // call unanswered for good); a script that no longer comes back shows the page hung.
    await hung.driver.executeScript('setTimeout(() => { for (;;) {} }, 200)');
    await waitFor('the page hung', () => Promise.race([
      hung.driver.executeScript('return true').then(() => false, () => true),
      new Promise((resolve) => setTimeout(() => resolve(true), 1000)),
    ]));
    await closeByWindowManager();
    await hung.driver.sleep(500);
    assert.ok(hung.programPids().length > 0, 'a single request leaves a busy page its chance to answer');
    await hung.driver.sleep(3000);
    await closeByWindowManager();
    await hung.waitForProgramExit();
  } finally {
    await stop(hung);
  }
});

async function windowGeometry(xid) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', xid]);
  const value = (key) => Number(stdout.match(new RegExp(`^${key}=(-?\\d+)`, 'm'))[1]);
  return { x: value('X'), y: value('Y'), width: value('WIDTH'), height: value('HEIGHT') };
}

test('dragging the title bar with the real pointer moves the window, and its edge resizes it', { timeout: 60000 }, async () => {
  const app = await launch();
  const { driver } = app;
  const windows = await visibleWindows();
  const xid = windows[windows.length - 1];
  const before = await windowGeometry(xid);
  // A free spot of the drag region, right of the title; the window's invisible resize border sits around the page.
  const [innerW, innerH, spotX] = await driver.executeScript(`const r = document.querySelector('[data-drag-region]').getBoundingClientRect();
    return [innerWidth, innerHeight, Math.round(r.x + r.width * 0.78)];`);
  const x = before.x + Math.round((before.width - innerW) / 2) + spotX;
  const y = before.y + Math.round((before.height - innerH) / 2) + 20;
  await run('xdotool', ['mousemove', '--sync', String(x), String(y)]);
  await run('xdotool', ['mousedown', '1']);
  await driver.sleep(500);  // the press reaches the page, which asks the window manager to take the move
  for (let i = 1; i <= 6; i++) {
    await run('xdotool', ['mousemove', '--sync', String(x + 20 * i), String(y + 15 * i)]);
    await driver.sleep(50);
  }
  await run('xdotool', ['mouseup', '1']);
  const moved = await waitFor('the window moved with the pointer', async () => {
    const now = await windowGeometry(xid);
    return Math.abs(now.x - before.x - 120) <= 12 && Math.abs(now.y - before.y - 90) <= 12 && now;
  });
  assert.equal(moved.width, before.width, 'a move keeps the size');

  // Without the system's frame the window still has its resize edges: the right edge drags the width.
  const edgeX = moved.x + moved.width - 2;
  const edgeY = moved.y + Math.round(moved.height / 2);
  await run('xdotool', ['mousemove', '--sync', String(edgeX), String(edgeY)]);
  await run('xdotool', ['mousedown', '1']);
  await driver.sleep(500);
  for (let i = 1; i <= 6; i++) {
    await run('xdotool', ['mousemove', '--sync', String(edgeX + 10 * i), String(edgeY)]);
    await driver.sleep(50);
  }
  await run('xdotool', ['mouseup', '1']);
  await waitFor('the window widened by its edge', async () => {
    const now = await windowGeometry(xid);
    return Math.abs(now.width - moved.width - 60) <= 8 && now.height === moved.height;
  });
  await stop(app);
});

test('the maximise button follows the window state, also after a double click on the title bar', { timeout: 60000 }, async () => {
  const app = await launch();
  const { driver } = app;
  const labels = () => driver.executeScript('return [...document.querySelectorAll("[data-testid=title-bar] button[aria-label]")].map((b) => b.getAttribute("aria-label"))');
  assert.deepEqual(await labels(), ['Minimize', 'Maximize', 'Close']);
  await driver.findElement({ css: 'button[aria-label="Maximize"]' }).click();
  await waitFor('the Restore button', async () => (await labels()).includes('Restore'));
  await driver.findElement({ css: 'button[aria-label="Restore"]' }).click();
  await waitFor('the Maximize button again', async () => (await labels()).includes('Maximize'));
  const region = await driver.findElement({ css: '[data-drag-region]' });
  await driver.actions().doubleClick(region).perform();
  await waitFor('maximised by the double click', async () => (await labels()).includes('Restore'));
  await driver.actions().doubleClick(region).perform();
  await waitFor('restored by the double click', async () => (await labels()).includes('Maximize'));

  // The same with the real pointer, whose first press reaches the window manager too: it must not take
  // the pointer for a move before the second click lands.
  const windows = await visibleWindows();
  const xid = windows[windows.length - 1];
  for (const want of ['Restore', 'Maximize']) {
    const at = await windowGeometry(xid);
    const [innerW, innerH, spotX] = await driver.executeScript(`const r = document.querySelector('[data-drag-region]').getBoundingClientRect();
      return [innerWidth, innerHeight, Math.round(r.x + r.width * 0.78)];`);
    await run('xdotool', ['mousemove', String(at.x + Math.round((at.width - innerW) / 2) + spotX),
      String(at.y + Math.round((at.height - innerH) / 2) + 20)]);
    await run('xdotool', ['click', '--repeat', '2', '--delay', '80', '1']);
    await waitFor(`${want === 'Restore' ? 'maximised' : 'restored'} by a real double click`, async () => (await labels()).includes(want));
  }
  await stop(app);
});

test('the drop overlay shows while files are dragged over the window and queues drops behind an open dialog', { timeout: 60000 }, async () => {
  const app = await launch();
  const { driver } = app;
  const drop = (type, paths = []) => call(driver, 'plugin:event|emit', { event: 'window://file-drop', payload: { type, paths } });
  await drop('over');
  await waitFor('the overlay', async () => (await text(driver, 'drop-overlay'))?.includes('Release anywhere in this window'));
  await screenshot(driver, 'drop-overlay');
  await drop('leave');
  await waitFor('the overlay gone', async () => (await text(driver, 'drop-overlay')) === null);

  await clickMenu(driver, 'Help', 'Keyboard Shortcuts...');
  await waitFor('a dialog open', async () => (await activeDialog(driver)) === 'shortcuts-dialog');
  await drop('over');
  await waitFor('the dialog variant', async () => (await text(driver, 'drop-overlay'))?.includes('it’ll open when the dialog closes'));
  await drop('drop', ['/nonexistent/a.txt']);
  await waitFor('the queued toast', () =>
    driver.executeScript('return document.body.textContent.includes("Files queued until the current dialog closes.")'));
  assert.equal(await text(driver, 'drop-overlay'), null);
  await stop(app);
});
