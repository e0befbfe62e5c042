// Time from a typed character's key press to the first frame painted after the editor shows it, in the real
// window, for an empty vellum and for vellums of a few MiB. Prints the median, the 90th percentile and the
// slowest keystroke per size, and each size's median as a ratio of the empty document's; beside it the page's
// own work per key (key press to the end of the task that changed the editor, its microtasks included), which
// frame timing and a busy machine blur less.
// Run inside the end-to-end environment (Xvfb, a session bus), e.g.:
//   cd tests/e2e && dbus-run-session -- env DISPLAY=:N node ../../bench/editor_keystroke_bench.js [MiB ...]
// (0 is the empty document; default: 0 1 10). TARNWICK_BINARY picks the program as for the end-to-end tests.
// TW_KEYSTROKE_TEXT=markdown types beside the preview of a Markdown text instead of plain text.
// After each size the vellum on disk must hold exactly the text typed: a lost keystroke fails the run.
import { readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { Key } from '../tests/e2e/node_modules/selenium-webdriver/index.js';
import { Launch, Profile, waitFor } from '../tests/e2e/lib/harness.js';
import { notesDir, vellums } from '../tests/e2e/lib/notes.js';

const args = process.argv.slice(2).map(Number).filter((n) => n >= 0);
const sizes = args.length ? args : [0, 1, 10];
const KEYSTROKES = 30;
// A typist's pace: the next key goes once the last one has painted and this much time has passed.
const PAUSE_MS = 120;
const LINES = {
  plain: 'the quick brown fox jumps over the lazy dog 0123456789 '.repeat(2).slice(0, 99) + '\n',
  markdown: '# Heading\n\nSome *text* with `code` and [a link](https://example.com) and more words.\n\n- one\n- two\n\n',
};
const LINE = LINES[process.env.TW_KEYSTROKE_TEXT ?? 'plain'];
if (!LINE) throw new Error(`TW_KEYSTROKE_TEXT: one of ${Object.keys(LINES).join(', ')}`);

const profile = new Profile('keystroke-bench');
const app = await Launch.start(profile);
const { driver } = app;

const vellumPath = () => {
  const names = vellums(profile);
  return names.length === 1 ? path.join(notesDir(profile), names[0]) : undefined;
};
const onDisk = (expected) => {
  const file = vellumPath();
  return !!file && statSync(file).size === expected.length && readFileSync(file, 'utf8') === expected;
};

// Records, for each key press of a letter, the time to the frame after the one that shows the change.
const installProbe = () =>
  driver.executeScript(function () {
    const content = document.querySelector('.cm-content');
    const probe = (window.__keystrokes = { samples: [], work: [] });
    window.addEventListener(
      'keydown',
      (event) => {
        if (event.key.length !== 1) return;
        const now = performance.now();
        // The event's own time when it shares the clock (it also counts a wait for a busy page).
        const start = Math.abs(now - event.timeStamp) < 10_000 ? Math.min(now, event.timeStamp) : now;
        const editor = document.querySelector('.cm-content');
        const observer = new MutationObserver(() => {
          observer.disconnect();
          // A message is the next task: the one that changed the editor and its microtasks are done.
          const channel = new MessageChannel();
          channel.port1.onmessage = () => probe.work.push(performance.now() - start);
          channel.port2.postMessage(null);
          requestAnimationFrame(() => requestAnimationFrame(() => probe.samples.push(performance.now() - start)));
        });
        observer.observe(editor ?? content, { childList: true, subtree: true, characterData: true });
      },
      true,
    );
  });

const paste = (mib) =>
  driver.executeScript(function (mib, line) {
    const text = line.repeat(Math.ceil((mib * 1024 * 1024) / line.length));
    const data = new DataTransfer();
    data.setData('text/plain', text);
    document
      .querySelector('.cm-content')
      .dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
    return text;
  }, mib, LINE);

const quantile = (sorted, q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];

try {
  await driver.manage().setTimeouts({ script: 120000 });
  await waitFor('the editor to mount', () => driver.executeScript('return !!document.querySelector(".cm-content")'));
  // The first character makes the untitled text a vellum; the sizes are measured in that vellum.
  await driver.findElement({ css: '.cm-content' }).sendKeys('a');
  await waitFor('the first vellum on disk', () => onDisk('a'), { timeout: 20000 });
  let emptyMedian;
  let emptyWork;
  for (const mib of sizes) {
    await driver.findElement({ css: '.cm-content' }).click();
    await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).sendKeys(Key.DELETE).perform();
    let text = mib > 0 ? await paste(mib) : '';
    await waitFor(`the ${mib} MiB text on disk`, () => onDisk(text), { timeout: 60000 });
    if (LINE === LINES.markdown && mib > 0) {
      // Detection takes the text for Markdown a second after the paste and the preview (or its notice) shows.
      await waitFor('the Markdown preview', () =>
        driver.executeScript(
          'return !!document.querySelector("[data-testid=markdown-preview] > *, [data-testid=markdown-preview-notice]")',
        ),
        { timeout: 60000 },
      );
    }
    // Typing is measured once the page has digested the paste (detection, the first save, the editor's parse
    // of a Markdown text): a whole second in which no frame came more than 50 ms after the one before and
    // tasks of over 6 ms (a frame's own painting takes less) held a message loop back for under 100 ms.
    // Ctrl+End first brings the end, where the keys go, into view: the view may have been rebuilt since.
    await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).perform();
    await driver.executeAsyncScript(function (done) {
      const limit = performance.now() + 100000;
      let lastFrame = performance.now();
      let calmSince = lastFrame;
      let busy = 0;
      let lastPing = lastFrame;
      const channel = new MessageChannel();
      let finished = false;
      channel.port1.onmessage = () => {
        const now = performance.now();
        if (now - lastPing > 6) busy += now - lastPing;
        lastPing = now;
        if (!finished) channel.port2.postMessage(null);
      };
      channel.port2.postMessage(null);
      const frame = (now) => {
        if (now - lastFrame > 50) (calmSince = now), (busy = 0);
        lastFrame = now;
        if (now - calmSince >= 1000) {
          if (busy < 100 || now > limit) return (finished = true), done();
          (calmSince = now), (busy = 0);
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);
    });
    // The editor may have been rebuilt after the paste: the probe goes on the one that shows now.
    await installProbe();
    for (let i = 0; i < KEYSTROKES; i++) {
      const letter = String.fromCharCode(97 + (i % 26));
      await driver.actions().sendKeys(letter).perform();
      text += letter;
      await waitFor(
        'the keystroke to paint',
        () => driver.executeScript('return window.__keystrokes.samples.length > arguments[0]', i),
        { interval: 5 },
      );
      await new Promise((resolve) => setTimeout(resolve, PAUSE_MS));
    }
    const samples = (await driver.executeScript('return window.__keystrokes.samples')).sort((a, b) => a - b);
    const work = (await driver.executeScript('return window.__keystrokes.work')).sort((a, b) => a - b);
    await waitFor(`the typed text on disk (${mib} MiB)`, () => onDisk(text), { timeout: 60000 });
    const median = quantile(samples, 0.5);
    const workMedian = quantile(work, 0.5);
    if (mib === 0) {
      emptyMedian = median;
      emptyWork = workMedian;
    }
    const ratio = emptyMedian ? ` (${(median / emptyMedian).toFixed(2)}x the empty document)` : '';
    const workRatio = emptyWork ? ` (${(workMedian / emptyWork).toFixed(2)}x)` : '';
    console.log(
      `keystroke to paint, ${mib} MiB (${text.length} chars), ${samples.length} keys: median ${median.toFixed(1)} ms, ` +
        `p90 ${quantile(samples, 0.9).toFixed(1)} ms, max ${samples[samples.length - 1].toFixed(1)} ms${ratio}; ` +
        `page work per key: median ${workMedian.toFixed(1)} ms, p90 ${quantile(work, 0.9).toFixed(1)} ms${workRatio}`,
    );
  }
} finally {
  await app.stop();
  profile.remove();
}
