// Time from the key press that opens the transformations palette (Ctrl+K through the X keyboard) to the first
// frame painted after the palette shows, in the real window: the first opening of a launch and the median of
// the later ones (the first comes a few seconds after the window showed, as a user's first key would). The find panel's Ctrl+F, timed the same way in the same launch, is the reference; each
// figure is printed with its ratio to it.
// Run inside the end-to-end environment (Xvfb, openbox, a session bus), e.g.:
//   cd tests/e2e && dbus-run-session -- env DISPLAY=:N node ../../bench/palette_open_bench.js [launches]
// (default 3 launches, 8 openings each). TARNWICK_BINARY picks the program as for the end-to-end tests.
import { Launch, Profile, run, waitFor, windowOf } from '../tests/e2e/lib/harness.js';

const LAUNCHES = Number(process.argv[2]) || 3;
const OPENINGS = 8;
// The first opening comes this long after the window showed, as a user's first key would.
const SETTLE_MS = 3000;

// Records, for the next key-down, the time to the frame after the one in which `selector` appeared.
const arm = (driver, selector) =>
  driver.executeScript(function (selector) {
    window.__opened = undefined;
    window.addEventListener('keydown', function onKey(event) {
      window.removeEventListener('keydown', onKey, true);
      const now = performance.now();
      const start = Math.abs(now - event.timeStamp) < 10_000 ? Math.min(now, event.timeStamp) : now;
      const shown = () => {
        window.__opened = performance.now() - start;
      };
      const check = () => {
        if (document.querySelector(selector)) requestAnimationFrame(() => requestAnimationFrame(shown));
        else requestAnimationFrame(check);
      };
      check();
    }, true);
  }, selector);

async function timeOpening(driver, xid, key, selector) {
  await arm(driver, selector);
  await run('xdotool', ['windowactivate', '--sync', xid]);
  await run('xdotool', ['key', key]);
  const ms = await waitFor(`${selector} after ${key}`, () => driver.executeScript('return window.__opened'), { timeout: 20000, interval: 10 });
  await run('xdotool', ['key', 'Escape']);
  await waitFor(`${selector} closed`, () => driver.executeScript('return !document.querySelector(arguments[0])', selector));
  await waitFor('the editor focused', () => driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));
  return ms;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

const PALETTE = '[role=dialog][data-testid=transformations-palette] [data-transformation-id]';
const FIND = '[data-testid=find-replace-panel]';
const firsts = [];
const laters = [];
const finds = [];
for (let n = 0; n < LAUNCHES; n++) {
  const profile = new Profile('palette-bench');
  const app = await Launch.start(profile);
  try {
    const { driver } = app;
    await waitFor('the editor', () => driver.executeScript('return !!document.querySelector(".cm-content")'), { timeout: 15000 });
    const xid = await windowOf(app);
    await run('xdotool', ['windowactivate', '--sync', xid]);
    await driver.findElement({ css: '.cm-content' }).click();
    await driver.findElement({ css: '.cm-content' }).sendKeys('{"a": [1, 2]}');
    await new Promise((resolve) => setTimeout(resolve, SETTLE_MS));
    for (let i = 0; i < OPENINGS; i++) {
      const ms = await timeOpening(driver, xid, 'ctrl+k', PALETTE);
      (i === 0 ? firsts : laters).push(ms);
      finds.push(await timeOpening(driver, xid, 'ctrl+f', FIND));
    }
  } finally {
    await app.stop();
    profile.remove();
  }
}
const reference = median(finds);
const line = (what, ms) => `${what}: ${ms.toFixed(1)} ms (${(ms / reference).toFixed(2)}x the find panel)`;
console.log(`transformations palette, key to paint, ${LAUNCHES} launches of ${OPENINGS} openings:`);
console.log(`  ${line('first opening, median', median(firsts))}; slowest first ${Math.max(...firsts).toFixed(1)} ms`);
console.log(`  ${line('later openings, median', median(laters))}; slowest later ${Math.max(...laters).toFixed(1)} ms`);
console.log(`  find panel (Ctrl+F), median: ${reference.toFixed(1)} ms`);
