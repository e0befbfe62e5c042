// The window across restarts: each test closes the program and starts it again on the same data folder.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Launch, Profile, call, fire, waitFor, visibleWindows } from './lib/harness.js';

// Closes the window the way the user would, then waits until the program has ended and written its state.
async function closeAndWait(app, road) {
  if (road === 'plugin:window|close') await fire(app.driver, 'plugin:window|close');
  else await app.driver.close();
  await app.waitForProgramExit();
  await app.stop();
}

async function withLaunch(profile, body) {
  const app = await Launch.start(profile);
  try {
    return await body(app);
  } finally {
    await app.stop();
  }
}

const maximized = (driver) => call(driver, 'plugin:window|is_maximized');

for (const road of ['plugin:window|close', 'WebDriver close']) {
  test(`a window closed by ${road} is shown again at the next start`, { timeout: 60000 }, async () => {
    const profile = new Profile('visible');
    try {
      const first = await Launch.start(profile);
      try {
        assert.equal((await visibleWindows()).length, 1, 'the first start shows the window');
        await closeAndWait(first, road);
      } finally {
        await first.stop();
      }
      const saved = profile.readWindowState();
      assert.equal(saved.unreadable, undefined, `closing wrote ${profile.windowStateFile}`);
      await withLaunch(profile, async (app) => {
        const shown = await waitFor('a visible Tarnwick window', async () => (await visibleWindows()).length === 1, { timeout: 5000 })
          .catch((e) => assert.fail(`${e.message}; saved window state: ${JSON.stringify(saved)}`));
        assert.ok(shown);
        assert.equal(await app.driver.executeScript('return document.visibilityState'), 'visible');
      });
    } finally {
      profile.remove();
    }
  });
}

test('a restarted program restores a maximised window, and unmaximising returns to the normal size', { timeout: 90000 }, async () => {
  const profile = new Profile('maximised');
  try {
    const first = await Launch.start(profile);
    let normal;
    try {
      normal = await first.driver.executeScript('return [window.outerWidth, window.outerHeight]');
      assert.deepEqual(await maximized(first.driver), { status: 200, body: false });
      assert.deepEqual(await call(first.driver, 'plugin:window|toggle_maximize'), { status: 200, body: null });
      await waitFor('the window manager to maximise the window',
        async () => (await maximized(first.driver)).body === true, { timeout: 5000 });
      await closeAndWait(first, 'plugin:window|close');
    } finally {
      await first.stop();
    }
    const saved = profile.readWindowState();

    await withLaunch(profile, async (app) => {
      await waitFor(`the window to come back maximised (saved state: ${JSON.stringify(saved)})`,
        async () => (await maximized(app.driver)).body === true, { timeout: 5000 });
      const size = await app.driver.executeScript('return [window.outerWidth, window.outerHeight]');
      assert.ok(size[0] > normal[0] && size[1] > normal[1], `maximised ${size} is larger than the normal ${normal}`);

      await call(app.driver, 'plugin:window|toggle_maximize');
      await waitFor('the window to unmaximise', async () => (await maximized(app.driver)).body === false, { timeout: 5000 });
      const restored = await waitFor('the normal size to come back', async () => {
        const s = await app.driver.executeScript('return [window.outerWidth, window.outerHeight]');
        return s[0] === normal[0] && s[1] === normal[1] ? s : null;
      }, { timeout: 5000 }).catch((e) => assert.fail(`${e.message}: the unmaximised size is not the normal ${normal}`));
      assert.deepEqual(restored, normal);
    });
  } finally {
    profile.remove();
  }
});
