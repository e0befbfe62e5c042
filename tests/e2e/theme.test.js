// The first frame of the window is painted in the stored theme: on a fresh profile the page has no local copy
// of the theme, and the settings arrive only after the page's scripts ran, so neither the window's own
// background nor the page may show the system's light look first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Profile, launchReady, stopLaunch, visibleWindows, waitFor, cleanedUpAfterAll } from './lib/harness.js';
import { luma, watchScreen, windowGeometry } from './lib/screen.js';

const { launches, profiles } = cleanedUpAfterAll();

for (const theme of ['dark', 'light']) {
  test(`with the ${theme} theme stored, every frame from the window's first is ${theme}`, { timeout: 90000 }, async () => {
    const profile = new Profile(`theme-${theme}`);
    profiles.push(profile);
    profile.storeSetting('theme', theme);
    // A window of an earlier test still on the screen would count as this one's.
    await waitFor('no window on the screen', async () => (await visibleWindows()).length === 0);
    const screen = await watchScreen();
    // The status bar shows once the settings are in.
    const app = await launchReady(profile, launches).finally(() => screen.stop());
    const { points, frames } = await screen.stop();
    // Gone before the next test samples the screen, also when this one fails.
    const [id] = await visibleWindows();
    const win = await windowGeometry(id);
    await stopLaunch(app, launches);
    // Points of the editor area, clear of the title bar, the tool bar and the status bar.
    const inside = points.map(([x, y], i) => ({ x, y, i })).filter(({ x, y }) =>
      x > win.x + 60 && x < win.x + win.width - 20 && y > win.y + 110 && y < win.y + win.height - 40);
    assert.ok(inside.length >= 10, `enough points inside the window ${JSON.stringify(win)}`);
    const shown = frames.filter((f) => inside.some(({ i }) => f.colours[i] !== '#000000'));
    assert.ok(shown.length > 0, 'the window was seen');
    const wrong = shown.filter((f) => {
      const bright = inside.filter(({ i }) => luma(f.colours[i]) > 128).length;
      return theme === 'dark' ? bright > inside.length / 2 : bright < inside.length / 2;
    });
    assert.deepEqual(wrong.map((f) => `${f.ms} ms: ${[...new Set(inside.map(({ i }) => f.colours[i]))].join(' ')}`), [],
      `frames in the other theme, of ${shown.length} seen`);
  });
}
