// The Markdown preview beside the editor in the real window: it renders and follows typing, shows a local
// image next to the document, hides and returns with "Toggle Preview", scrolls with the editor both ways,
// selects and copies its text, runs no script of the document and loads nothing from outside, and refuses a
// 6 MB document with its notice. An untitled document shows no local images.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { createServer } from 'node:http';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { Key } from 'selenium-webdriver';
import { Profile, cleanedUpAfterAll, launchReady, mainData, run, stopLaunch, windowOf, visibleWindows, waitFor } from './lib/harness.js';
import { notesDir } from './lib/notes.js';
import { recordDefaultApps } from './lib/desktop.js';
import { clickWhereItLands, paneSettled } from './lib/window.js';
import { typeKeys } from './lib/x-keyboard.js';

const { launches, profiles } = cleanedUpAfterAll();

// A 3×2 red PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAMAAAACCAIAAAASFvFNAAAAEklEQVR4nGP4z8DAwMDAAMQAAB7kAv7Nq9XMAAAAAElFTkSuQmCC',
  'base64',
);

const PREVIEW = '[data-testid="markdown-preview"]';
const previewState = (driver) => driver.executeScript(`
  const p = document.querySelector('${PREVIEW}');
  const notice = document.querySelector('[data-testid="markdown-preview-notice"]')?.textContent.trim() ?? '';
  if (!p) return { shown: false, notice };
  return { shown: true, notice, text: p.textContent, html: p.innerHTML,
    ids: [...p.querySelectorAll('h1,h2,h3')].map((h) => h.id),
    images: [...p.querySelectorAll('img')].map((i) => ({ src: i.getAttribute('src'), complete: i.complete, width: i.naturalWidth })) };`);
const toasts = (driver) =>
  driver.executeScript('return [...document.querySelectorAll("[data-sonner-toast]")].map((t) => t.textContent.trim())');
const clipboard = () => new Promise((resolve) => {
  execFile('xclip', ['-o', '-selection', 'clipboard', '-t', 'UTF8_STRING'], { timeout: 10000 }, (err, stdout) => resolve(err ? null : stdout));
});

function markdownProfile(name, files) {
  const profile = new Profile(name);
  profiles.push(profile);
  const dir = notesDir(profile);
  mkdirSync(path.join(dir, 'img'), { recursive: true });
  for (const [file, content] of Object.entries(files)) writeFileSync(path.join(dir, file), content);
  return { profile, dir };
}

async function openFile(profile, file) {
  const app = await launchReady(profile, launches, { args: [file] });
  await waitFor(`${file} to open`, () =>
    app.driver.executeScript('return document.querySelector("main")?.dataset.documentPath'), { timeout: 20000 })
    .then((p) => assert.equal(p, file));
  return app;
}

const positions = (driver) => driver.executeScript(`
  const e = document.querySelector('.cm-scroller'); const p = document.querySelector('${PREVIEW}');
  return { editor: e.scrollTop, editorRange: e.scrollHeight - e.clientHeight, preview: p.scrollTop, previewRange: p.scrollHeight - p.clientHeight };`);
// Still for a few frames: the following side reached its target and nothing moves any more.
const settled = async (driver, what) => waitFor(what, async () => {
  const a = await positions(driver);
  await driver.executeAsyncScript('const done = arguments[0]; let n = 0; const f = () => (++n < 12 ? requestAnimationFrame(f) : done()); requestAnimationFrame(f);');
  const b = await positions(driver);
  return a.editor === b.editor && a.preview === b.preview && b;
}, { timeout: 10000 });

const sections = Array.from({ length: 60 }, (_, i) => `## Part ${i + 1}\n\nParagraph ${i + 1} of the long document.\n`).join('\n');
const DOC = `# Intro\n\n![pic](img/pic.png)\n\n[second intro](#intro-1) and [nowhere](#missing)\n\n# Intro\n\n${sections}`;

test('a Markdown document shows its preview with its local image, follows typing and toggles', { timeout: 180000 }, async () => {
  const { profile, dir } = markdownProfile('md-preview', { 'doc.md': DOC, 'img/pic.png': PNG });
  const app = await openFile(profile, path.join(dir, 'doc.md'));
  const { driver } = app;

  const first = await waitFor('the preview with its image', async () => {
    const s = await previewState(driver);
    return s.shown && s.text.includes('Paragraph 60') && s.images.length === 1 && s.images[0].complete && s.images[0].width === 3 && s;
  }, { timeout: 20000 });
  assert.match(first.images[0].src, /^blob:/);
  assert.deepEqual(first.ids.slice(0, 3), ['intro', 'intro-1', 'part-1']);

  // Typing at the end of the document reaches the preview.
  await driver.executeScript(`const v = document.querySelector('.cm-content'); v.focus();`);
  await driver.actions().keyDown(Key.CONTROL).sendKeys(Key.END).keyUp(Key.CONTROL).sendKeys(Key.ENTER, Key.ENTER, 'Typed tail words').perform();
  await waitFor('the typed words in the preview', async () => (await previewState(driver)).text.includes('Typed tail words'), { timeout: 10000 });

  // Toggle Preview hides the pane and brings it back rendered (before any toast lies over the action bar).
  const toggle = await driver.findElement({ css: 'button[aria-label="Toggle Preview"]' });
  await toggle.click();
  await waitFor('the preview hidden', async () => !(await previewState(driver)).shown);
  await driver.findElement({ css: 'button[aria-label="Toggle Preview"]' }).click();
  await waitFor('the preview back', async () => (await previewState(driver)).text?.includes('Typed tail words'), { timeout: 10000 });

  // In-page anchors: a known one scrolls the preview to its heading, a missing one gives the toast. The
  // clicks are the links' own (the pointer's road is the link test's); they wait until the preview stopped
  // following the editor to the end, where the typing left it.
  await settled(driver, 'both sides at rest after typing');
  await driver.executeScript('arguments[0].click()', await driver.findElement({ xpath: `//*[@data-testid="markdown-preview"]//a[.="second intro"]` }));
  await waitFor('the preview at the second Intro', () => driver.executeScript(`
    const p = document.querySelector('${PREVIEW}'); const h = document.getElementById('intro-1');
    return Math.abs(h.getBoundingClientRect().top - p.getBoundingClientRect().top) < 2;`));
  await driver.executeScript(`document.querySelector('${PREVIEW}').scrollTop = 0;`);
  await driver.executeScript('arguments[0].click()', await driver.findElement({ xpath: `//*[@data-testid="markdown-preview"]//a[.="nowhere"]` }));
  await waitFor('the missing-section toast', async () => (await toasts(driver)).some((t) => t.includes('The linked section was not found')));

  await stopLaunch(app, launches);
});

test('the editor and the preview scroll together both ways and come to rest', { timeout: 120000 }, async () => {
  const { profile, dir } = markdownProfile('md-scroll', { 'doc.md': DOC, 'img/pic.png': PNG });
  const app = await openFile(profile, path.join(dir, 'doc.md'));
  const { driver } = app;
  await waitFor('the preview', async () => (await previewState(driver)).text?.includes('Paragraph 60'), { timeout: 20000 });

  // The editor drives: half-way down the editor is near half-way down the preview.
  await driver.executeScript(`const e = document.querySelector('.cm-scroller');
    e.dispatchEvent(new WheelEvent('wheel', { bubbles: true })); e.scrollTop = (e.scrollHeight - e.clientHeight) / 2;`);
  await waitFor('the preview to follow the editor', async () => (await positions(driver)).preview > 0);
  const down = await settled(driver, 'both sides at rest after the editor scrolled');
  // The same section stands at the top of both sides.
  const tops = await driver.executeScript(`
    const number = (t) => Number(/(?:Part|Paragraph) (\\d+)/.exec(t)?.[1] ?? NaN);
    const first = (root, items) => { const top = root.getBoundingClientRect().top;
      return items.map((e) => [e.getBoundingClientRect().bottom, number(e.textContent)]).find(([b, n]) => b > top && n === n)?.[1]; };
    return { editor: first(document.querySelector('.cm-scroller'), [...document.querySelectorAll('.cm-line')]),
      preview: first(document.querySelector('${PREVIEW}'), [...document.querySelectorAll('${PREVIEW} h2, ${PREVIEW} p')]) };`);
  assert.ok(down.preview > 0 && Math.abs(tops.editor - tops.preview) <= 1, JSON.stringify({ down, tops }));

  // The preview driven to its end brings the editor's last line to the bottom of its view, not the blank
  // space the editor may scroll past its end.
  await driver.executeScript(`const p = document.querySelector('${PREVIEW}');
    p.dispatchEvent(new WheelEvent('wheel', { bubbles: true })); p.scrollTop = p.scrollHeight;`);
  await waitFor('the editor to follow the preview down', async () => (await positions(driver)).editor > down.editor);
  await settled(driver, 'both sides at rest at the end');
  const end = await driver.executeScript(`const view = document.querySelector('.cm-scroller').getBoundingClientRect();
    const lines = [...document.querySelectorAll('.cm-line')]; const last = lines[lines.length - 1].getBoundingClientRect();
    return { blank: view.bottom - last.bottom, line: last.height, shown: last.top >= view.top && last.bottom <= view.bottom + 1 };`);
  assert.ok(end.shown && end.blank < 2 * end.line, `the last line at the bottom: ${JSON.stringify(end)}`);

  // The preview drives: back to its top takes the editor back to its top.
  await driver.executeScript(`const p = document.querySelector('${PREVIEW}');
    p.dispatchEvent(new WheelEvent('wheel', { bubbles: true })); p.scrollTop = 0;`);
  await waitFor('the editor to follow the preview', async () => (await positions(driver)).editor === 0);
  const up = await settled(driver, 'both sides at rest after the preview scrolled');
  assert.equal(up.preview, 0);
  await stopLaunch(app, launches);
});

test('Mod+A and Mod+C in the preview select and copy its text', { timeout: 120000 }, async () => {
  const { profile, dir } = markdownProfile('md-copy', { 'short.md': '# Title\n\nSome *preview* text.\n' });
  const app = await openFile(profile, path.join(dir, 'short.md'));
  const { driver } = app;
  await waitFor('the preview', async () => (await previewState(driver)).text?.includes('preview text'), { timeout: 20000 });
  await driver.findElement({ css: `${PREVIEW} p` }).click();
  await driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
  const selected = await waitFor('the preview selected', () => driver.executeScript('return window.getSelection().toString()'));
  assert.match(selected, /Title[\s\S]*Some preview text\./);
  assert.equal(await driver.executeScript('return window.getSelection().toString() === document.querySelector(".cm-content").textContent'), false);
  await driver.actions().keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();
  const copied = await waitFor('the preview text on the clipboard', async () => {
    const now = await clipboard();
    return now && now.includes('Some preview text.') && now;
  });
  assert.ok(!copied.includes('*'), 'the rendered text, not the Markdown source');

  // The pane's own menu: "Copy" only while text is selected, "Select All" always.
  const menuItems = () => driver.executeScript(
    'return [...document.querySelectorAll("[data-testid=markdown-preview-menu] [role=menuitem] span")].map((s) => s.textContent)');
  await driver.actions().contextClick(await driver.findElement({ css: `${PREVIEW} p` })).perform();
  await waitFor('the menu with Copy', async () => (await menuItems()).join(',') === 'Copy,Select All');
  await driver.actions().sendKeys(Key.ESCAPE).perform();
  await waitFor('the menu closed', async () => (await menuItems()).length === 0);
  await driver.executeScript('window.getSelection().removeAllRanges()');
  await driver.actions().contextClick(await driver.findElement({ css: `${PREVIEW} h1` })).perform();
  await waitFor('the menu without Copy', async () => (await menuItems()).join(',') === 'Select All');
  await driver.findElement({ xpath: '//*[@data-testid="markdown-preview-menu"]//button[.//span[.="Select All"]]' }).click();
  await waitFor('all of the preview selected by the menu', async () =>
    /Title[\s\S]*Some preview text\./.test(await driver.executeScript('return window.getSelection().toString()')));
  assert.equal((await menuItems()).length, 0);
  await stopLaunch(app, launches);
});

const VECTORS = (origin) => `# Vectors

<script>window.__pwned = 'script';</script>
<img src="x.png" onerror="window.__pwned = 'onerror'">
<img src="${origin}/img.png">
<svg onload="window.__pwned = 'svg'"><image href="${origin}/svg.png"/></svg>
<iframe srcdoc="<script>parent.__pwned = 'iframe'</script>" src="${origin}/frame"></iframe>
<details open ontoggle="window.__pwned = 'toggle'"><summary>s</summary>d</details>
<a href="javascript:window.__pwned = 'link'">js link</a>
<a href="JaVaScRiPt&colon;window.__pwned = 'entity'">entity link</a>
<math><a xlink:href="javascript:window.__pwned = 'math'">math link</a></math>
<object data="${origin}/object"></object><embed src="${origin}/embed">
<link rel="stylesheet" href="${origin}/style.css">
<style>@import url("${origin}/import.css"); body { background: url("${origin}/bg.png"); }</style>
<div style="background-image: url('${origin}/inline.png')">styled</div>
<video poster="${origin}/poster.png" src="${origin}/video.mp4"></video>
<audio src="${origin}/audio.mp3" autoplay></audio>
<form action="${origin}/form"><button formaction="javascript:window.__pwned = 'form'">go</button></form>
<meta http-equiv="refresh" content="0; url=${origin}/refresh">
<base href="${origin}/">

![remote](${origin}/markdown.png)

[md js](javascript:window.__pwned='mdlink')

End of vectors.
`;

test('a file full of script, handler and javascript: vectors runs nothing and loads nothing from outside', { timeout: 120000 }, async () => {
  const hits = [];
  const server = createServer((req, res) => {
    hits.push(req.url);
    res.end('');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  try {
    const { profile, dir } = markdownProfile('md-vectors', { 'vectors.md': VECTORS(origin) });
    const app = await openFile(profile, path.join(dir, 'vectors.md'));
    const { driver } = app;
    await waitFor('the preview of the vectors', async () => (await previewState(driver)).text?.includes('End of vectors.'), { timeout: 20000 });
    // Every image of the preview has settled (loaded or failed) before the flag is read.
    await waitFor('the images settled', async () => (await previewState(driver)).images.every((i) => i.complete));
    for (const label of ['js link', 'entity link', 'md js']) {
      const links = await driver.findElements({ xpath: `//*[@data-testid="markdown-preview"]//a[.="${label}"]` });
      if (links.length) await links[0].click();
    }
    // A bridge round trip after the clicks: anything they started has had its turn.
    await driver.executeAsyncScript(`const done = arguments[0];
      fetch('ipc://localhost/get_app_info', { method: 'POST', headers: { 'Content-Type': 'application/json',
        'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey }, body: '{}' }).then(() => requestAnimationFrame(() => done()), () => done());`);
    assert.equal(await driver.executeScript('return window.__pwned ?? null'), null);
    const html = (await previewState(driver)).html;
    assert.doesNotMatch(html, /<script|onerror|onload|ontoggle|javascript:|<iframe|<object|<embed|<meta|<base|<link/i);
    assert.deepEqual(hits, [], 'nothing was fetched from outside');
    assert.equal(await driver.executeScript('return location.protocol'), 'tarnwick:');
    await stopLaunch(app, launches);
  } finally {
    server.close();
  }
});

test('a 6 MB document shows the size notice and sends no render', { timeout: 120000 }, async () => {
  const line = 'A line of a large Markdown document, sixty-four bytes long....\n';
  const big = line.repeat(Math.ceil((6 * 1048576) / line.length));
  const { profile, dir } = markdownProfile('md-large', { 'small.md': '# Small\n', 'big.md': big });
  const app = await openFile(profile, path.join(dir, 'small.md'));
  const { driver } = app;
  await waitFor('the small preview', async () => (await previewState(driver)).text?.includes('Small'), { timeout: 20000 });
  // Every command the page sends from now on is recorded.
  await driver.executeScript(`window.__commands = []; const original = window.fetch;
    window.fetch = (url, init) => { window.__commands.push(String(url)); return original(url, init); };`);
  // The large file opens from its card, as a user opens it.
  const open = await driver.executeScript('return !document.querySelector("[data-testid=sidebar-pane]").hasAttribute("data-collapsed")');
  if (!open) await driver.findElement({ css: 'button[aria-label="Toggle Sidebar"]' }).click();
  await paneSettled(driver);
  const card = '[data-testid="sidebar-file-card"][data-sidebar-path$="/big.md"]';
  await waitFor('the card of the large file', async () => (await driver.findElements({ css: card })).length === 1, { timeout: 30000 });
  await clickWhereItLands(driver, card);
  await waitFor('the large file open', async () =>
    (await driver.executeScript('return document.querySelector("main")?.dataset.documentPath')) === path.join(dir, 'big.md'), { timeout: 30000 });
  const seen = await waitFor('the size notice', async () => {
    const s = await previewState(driver);
    return s.notice === 'Markdown preview is available for documents up to 5 MB.' && s;
  }, { timeout: 30000 });
  assert.equal(seen.html, '');
  const commands = await driver.executeScript('return window.__commands');
  assert.ok(!commands.some((c) => c.endsWith('/render_markdown_preview')), commands.join(', '));
  assert.ok(commands.some((c) => c.endsWith('/cancel_markdown_preview')), commands.join(', '));
  await stopLaunch(app, launches);
});

// The native confirmation of a link: found by its title on the X display, declined by Escape, accepted by a
// click on "Open" (the last button, at the dialog's bottom right).
async function confirmationWindow() {
  return waitFor('the link confirmation', async () => (await visibleWindows('^Open Markdown link$'))[0], { timeout: 15000 });
}

async function clickOpen(xid) {
  const { stdout } = await run('xdotool', ['getwindowgeometry', '--shell', xid]);
  const width = Number(/WIDTH=(\d+)/.exec(stdout)[1]);
  const height = Number(/HEIGHT=(\d+)/.exec(stdout)[1]);
  await run('xdotool', ['mousemove', '--window', xid, String(width - 30), String(height - 24), 'click', '1']);
}

test('a link opens outside only after the confirmation is accepted', { timeout: 120000 }, async () => {
  const { profile, dir } = markdownProfile('md-links', {
    'links.md': '# Links\n\n[site](https://example.com/page)\n\n[other](other.md)\n',
    'other.md': '# Other\n',
  });
  const launched = recordDefaultApps(profile, ['x-scheme-handler/https', 'text/markdown', 'text/plain']);

  const app = await openFile(profile, path.join(dir, 'links.md'));
  const { driver } = app;
  await waitFor('the preview', async () => (await previewState(driver)).text?.includes('site'), { timeout: 20000 });
  const link = (label) => driver.findElement({ xpath: `//*[@data-testid="markdown-preview"]//a[.="${label}"]` });

  await link('site').click();
  const declined = await confirmationWindow();
  await run('xdotool', ['windowfocus', '--sync', declined]).catch(() => {});
  await run('xdotool', ['key', 'Escape']);
  await waitFor('the confirmation gone', async () => (await visibleWindows('^Open Markdown link$')).length === 0);
  assert.deepEqual(launched(), []);
  assert.deepEqual((await toasts(driver)).filter((t) => t.includes('Markdown link')), [], 'a declined link is no failure');

  await link('site').click();
  await clickOpen(await confirmationWindow());
  await waitFor('the web link handed to the browser', () => launched().includes('https://example.com/page'), { timeout: 15000 });

  await link('other').click();
  await clickOpen(await confirmationWindow());
  await waitFor('the document beside handed to its application', () => launched().some((l) => l.endsWith('other.md')), { timeout: 15000 });
  await stopLaunch(app, launches);
});

test('an untitled document shows no local images; once it is a vellum beside the image, the image loads', { timeout: 120000 }, async () => {
  const { profile } = markdownProfile('md-untitled', { 'img/pic.png': PNG });
  const app = await launchReady(profile, launches);
  const { driver } = app;
  await waitFor('the untitled document', async () => (await mainData(driver)).documentPath === '');
  // Every command the page sends, with the document it was sent for; every state of the preview's images.
  await driver.executeScript(`window.__commands = []; window.__images = [];
    const path = () => document.querySelector('main')?.dataset.documentPath ?? null;
    const original = window.fetch;
    window.fetch = (url, init) => { window.__commands.push({ command: String(url).split('/').pop(), path: path() }); return original(url, init); };
    new MutationObserver(() => {
      const images = [...document.querySelectorAll('${PREVIEW} img')].map((i) => ({ alt: i.alt, src: i.getAttribute('src') }));
      if (images.length) window.__images.push({ path: path(), images });
    }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['src'] });`);
  await driver.findElement({ css: '[data-testid=status-language]' }).click();
  await driver.findElement({ css: '[data-testid=language-picker] [role=option][data-value=markdown]' }).click();
  await waitFor('the Markdown preview of the untitled document', async () =>
    (await mainData(driver)).language === 'markdown' && (await previewState(driver)).shown);

  await run('xdotool', ['windowactivate', '--sync', await windowOf(app)]);
  await driver.findElement({ css: '.cm-content' }).click();
  await typeKeys('# Draft\n\n![pic](img/pic.png)\n', 20);
  const untitled = await waitFor('the image rendered while the document is untitled', async () => {
    const states = await driver.executeScript('return window.__images.filter((s) => s.path === "")');
    return states.length > 0 && states;
  });
  assert.ok(untitled.every((s) => s.images.length === 1 && s.images[0].alt === 'pic' && s.images[0].src === null), JSON.stringify(untitled));
  // Autosave makes the text a vellum in the notes folder, next to img/: the same reference now loads.
  const loaded = await waitFor('the image loaded for the vellum', async () => {
    const s = await previewState(driver);
    return (await mainData(driver)).documentPath !== '' && s.images.length === 1 && s.images[0].complete && s.images[0].width === 3 && s;
  }, { timeout: 20000 });
  assert.match(loaded.images[0].src, /^blob:/);
  const asked = (await driver.executeScript('return window.__commands')).filter((c) => c.command === 'read_markdown_preview_asset');
  assert.ok(asked.length > 0, 'the vellum asked for its image');
  assert.deepEqual(asked.filter((c) => c.path === ''), [], 'nothing was asked for the untitled document');
  await stopLaunch(app, launches);
});
