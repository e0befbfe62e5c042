// Time from pasting a large text into the editor of the real window to the first frame painted after it.
// Run inside the end-to-end environment (Xvfb, a session bus), e.g.:
//   cd tests/e2e && dbus-run-session -- env DISPLAY=:N node ../../bench/editor_paste_bench.js [MiB ...]
// TARNWICK_BINARY picks the program as for the end-to-end tests. Prints one line per size and run.
// The WebDriver client is the end-to-end tests' own install.
import { Key } from '../tests/e2e/node_modules/selenium-webdriver/index.js';
import { Launch, Profile, waitFor } from '../tests/e2e/lib/harness.js';

const sizes = process.argv.slice(2).map(Number).filter((n) => n > 0);
const runs = 3;

const profile = new Profile('paste-bench');
const app = await Launch.start(profile);
const { driver } = app;
try {
  await driver.manage().setTimeouts({ script: 120000 });
  await waitFor('the editor to mount', () => driver.executeScript('return !!document.querySelector(".cm-content")'));
  for (const mib of sizes.length ? sizes : [1, 10, 50]) {
    for (let run = 1; run <= runs; run++) {
      await driver.findElement({ css: '.cm-content' }).click();
      await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.DELETE).perform();
      const result = await driver.executeAsyncScript(function (mib, done) {
        const line = 'the quick brown fox jumps over the lazy dog 0123456789 '.repeat(2).slice(0, 99) + '\n';
        const text = line.repeat(Math.ceil((mib * 1024 * 1024) / line.length));
        const content = document.querySelector('.cm-content');
        const paste = (value) => {
          const data = new DataTransfer();
          data.setData('text/plain', value);
          content.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
        };
        const start = performance.now();
        paste(text);
        const dispatched = performance.now();
        // The frame after the next one is the first that shows the pasted text.
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const painted = performance.now();
            done({ chars: text.length, dispatchMs: dispatched - start, firstPaintMs: painted - start });
          }),
        );
      }, mib);
      console.log(
        `paste ${mib} MiB (${result.chars} chars) run ${run}: transaction ${result.dispatchMs.toFixed(0)} ms, first paint ${result.firstPaintMs.toFixed(0)} ms`,
      );
    }
  }
} finally {
  await app.stop();
  profile.remove();
}
