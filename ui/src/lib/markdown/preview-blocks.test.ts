// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { blockStarts, PART_CLASS, PreviewBlocks } from './preview-blocks';
import { postProcessPreviewHtml } from './preview-html';

const context = { documentId: 'doc', documentGeneration: 1 };
// Object URLs named after the image's size, so that both ways of building the preview give the same names.
const urls = { create: (blob: Blob) => `blob:${blob.size}` };
const readAsset = async (_c: unknown, path: string) => new Uint8Array(path.length);

async function fullRender(html: string): Promise<string> {
  const div = document.createElement('div');
  div.innerHTML = (await postProcessPreviewHtml(html, context, readAsset, urls)).html;
  return div.innerHTML;
}

// The preview's content without the parts that hold its blocks.
function content(root: HTMLElement): string {
  for (const child of root.childNodes) expect((child as Element).classList?.contains(PART_CLASS)).toBe(true);
  return [...root.children].map((part) => part.innerHTML).join('');
}

function pane() {
  const root = document.createElement('div');
  const blocks = new PreviewBlocks(() => root, readAsset, urls);
  const show = async (html: string) => {
    blocks.apply((await blocks.prepare(html, context)).html);
    return content(root);
  };
  return { root, show };
}

const byText = (root: Element, text: string) => [...root.querySelectorAll('*')].find((e) => e.textContent === text);

// The Markdown writer's output: block elements marked with their line, a line feed after each.
const HEAD = '<h1 data-line="1">Intro</h1>\n<p data-line="3">Some <em>text</em> here.</p>\n';
const LIST = '<ul data-line="5">\n<li data-line="5">one</li>\n<li data-line="6">two</li>\n</ul>\n';
const TABLE = '<table data-line="8">\n<thead>\n<tr><th>a</th></tr>\n</thead>\n<tbody>\n<tr><td>1</td></tr>\n</tbody>\n</table>\n';
const TAIL = '<h2 data-line="12">Intro</h2>\n<p data-line="14">keep</p>\n';
const BASE = HEAD + LIST + TABLE + TAIL;

describe('patching the preview block by block', () => {
  it.each([
    ['an edit inside a paragraph', BASE.replace('here.', 'there.'), 'keep'],
    ['an edit inside a list item', BASE.replace('>two<', '>two and more<'), 'keep'],
    ['an edit inside a table', BASE.replace('<td>1</td>', '<td>12</td>'), 'keep'],
    [
      'a block inserted with the lines after it moved',
      BASE.replace(LIST, LIST + '<p data-line="8">new</p>\n').replace('"8"', '"10"').replace('"12"', '"14"').replace('"14"', '"16"'),
      'keep',
    ],
    ['a block deleted', BASE.replace(LIST, ''), 'keep'],
    ['a change at the start that renumbers a later heading', '<h2 data-line="1">Intro</h2>\n' + BASE, 'keep'],
    ['a heading renamed so that a later one loses its number', BASE.replace('>Intro</h1>', '>Start</h1>'), 'keep'],
    ['a change at the end', BASE + '<p data-line="16">abc</p>\n', 'Some text here.'],
    ['the last block deleted', HEAD + LIST + TABLE, 'Some text here.'],
    ['a new first block', '<p data-line="1">x</p>\n' + BASE, 'keep'],
    ['everything replaced', '<p data-line="1">other</p>\n', undefined],
    ['a text before the first element', 'loose <b>text</b>\n' + BASE, 'keep'],
    ['markup that does not nest', BASE + '<p data-line="16">a<p data-line="17">b', undefined],
  ])('%s gives the whole render, keeping what did not change', async (_name, after, unchanged) => {
    const { root, show } = pane();
    expect(await show(BASE)).toBe(await fullRender(BASE));
    const kept = unchanged && byText(root, unchanged);
    expect(await show(after)).toBe(await fullRender(after));
    if (kept) expect(byText(root, unchanged)).toBe(kept);
    // And back again, from the patched state.
    expect(await show(BASE)).toBe(await fullRender(BASE));
  });

  it.each([
    ['an edit inside a paragraph', BASE.replace('here.', 'there.'), '[data-line="3"]'],
    ['a heading renamed', BASE.replace('>Intro</h1>', '>Start</h1>'), 'h1'],
    ['an item added to a list', BASE.replace('two</li>\n', 'two</li>\n<li data-line="7">three</li>\n'), 'ul'],
  ])('%s changes the shown element in place', async (_name, after, selector) => {
    const { root, show } = pane();
    await show(BASE);
    const element = root.querySelector(selector);
    expect(await show(after)).toBe(await fullRender(after));
    expect(root.querySelector(selector)).toBe(element);
  });

  it('moves the line marks of blocks below a new line without rebuilding them', async () => {
    const { root, show } = pane();
    await show(BASE);
    const tail = byText(root, 'keep');
    const shifted = BASE.replace(/data-line="(\d+)"/g, (_, n) => `data-line="${Number(n) + 1}"`);
    expect(await show(shifted)).toBe(await fullRender(shifted));
    expect(byText(root, 'keep')).toBe(tail);
    expect(tail?.getAttribute('data-line')).toBe('15');
  });

  it('fetches the local images of kept blocks again, and leaves web images alone', async () => {
    const images = '<p data-line="16"><img src="a.png" alt="a"></p>\n<p data-line="18"><img src="https://example.com/w.png"></p>\n';
    const { root, show } = pane();
    await show(BASE + images);
    const local = root.querySelector('img[alt=a]');
    const web = root.querySelector('img[src^=https]');
    expect(await show(BASE.replace('here.', 'there.') + images)).toBe(await fullRender(BASE.replace('here.', 'there.') + images));
    expect(root.querySelector('img[alt=a]')).not.toBe(local);
    expect(root.querySelector('img[src^=https]')).toBe(web);
  });
});

describe('parts of a long preview', () => {
  const paragraphs = (n: number, from = 1) =>
    Array.from({ length: n }, (_, i) => `<p data-line="${2 * (i + from) - 1}">p${i + from}</p>\n`).join('');

  it.each([
    ['a long preview shown at once', '', paragraphs(1000)],
    ['blocks added one at a time at the end', paragraphs(1), paragraphs(600)],
    ['a long preview emptied but for its first block', paragraphs(1000), paragraphs(1)],
  ])('%s is cut into parts and reads as the whole render', async (_name, before, after) => {
    const { root, show } = pane();
    if (before) await show(before);
    if (before && after.length > before.length) {
      for (let n = 2; n <= 600; n++) await show(paragraphs(n));
    }
    expect(await show(after)).toBe(await fullRender(after));
    const sizes = [...root.children].map((part) => part.childElementCount);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(256);
  });
});

describe('top-level blocks', () => {
  it.each([
    ['<p>a</p>\n<p>b</p>\n', [0, 9]],
    ['x <b>y</b> z<p>a</p>', [0, 12]],
    ['<ul>\n<li>a<br></li>\n</ul>\n<hr>\n<p>b</p>', [0, 26, 31]],
    ['<p>a</b>', undefined],
    ['<p>a', undefined],
  ])('%j', (html, starts) => expect(blockStarts(html, 0, html.length, true)).toEqual(starts));
});
