// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { headingIds, imageMimeType, isLocalReference, postProcessPreviewHtml, rewriteSrcset } from './preview-html';

describe('heading ids', () => {
  it('slugs headings and numbers repeats per slug', () => {
    expect(headingIds(['Intro', 'Intro', '?!.', 'Café Ünïcode  words', 'intro', 'snake_case-x', '', '日本語 見出し'])).toEqual([
      'intro',
      'intro-1',
      'section',
      'café-ünïcode-words',
      'intro-2',
      'snake_case-x',
      'section-1',
      '日本語-見出し',
    ]);
  });
});

describe('references', () => {
  it.each([
    ['img/a.png', true],
    ['  a.png ', true],
    ['./a b.png', true],
    ['', false],
    ['   ', false],
    ['#x', false],
    ['/etc/a.png', false],
    ['//host/a.png', false],
    ['https://example.com/a.png', false],
    ['data:image/png;base64,AA', false],
    ['C:/a.png', false],
    ['1a:b.png', true],
  ])('%j local: %s', (reference, local) => expect(isLocalReference(reference)).toBe(local));

  it.each([
    ['a.PNG', 'image/png'],
    ['x/y.jpg?v=2', 'image/jpeg'],
    ['y.jpeg#frag', 'image/jpeg'],
    ['i.svg', 'image/svg+xml'],
    ['i.ico', 'image/x-icon'],
    ['i.webp', 'image/webp'],
    ['i.tiff', 'application/octet-stream'],
    ['noext', 'application/octet-stream'],
    ['dir.png/file', 'application/octet-stream'],
  ])('%s is %s', (reference, type) => expect(imageMimeType(reference)).toBe(type));

  it('rewrites local srcset candidates and drops failed ones', () => {
    const resolve = (a: string) => (a === 'a.png' ? 'blob:1' : undefined);
    expect(rewriteSrcset('a.png 1x, https://example.com/b.png 2x', resolve)).toBe('blob:1 1x, https://example.com/b.png 2x');
    expect(rewriteSrcset('c.png 1x, https://example.com/b.png 2x', resolve)).toBe('https://example.com/b.png 2x');
    expect(rewriteSrcset('c.png, d.png 2x', resolve)).toBeNull();
  });
});

describe('post-processing', () => {
  const counter = () => {
    let n = 0;
    return { create: vi.fn((blob: Blob) => `blob:${++n}:${blob.type}`) };
  };
  const context = { documentId: 'doc', documentGeneration: 3 };

  it('gives headings ids, wraps tables, and fetches each local image once', async () => {
    const readAsset = vi.fn(async (_c: unknown, path: string) => {
      if (path === 'missing.png') throw new Error('Could not resolve Markdown image');
      return new Uint8Array([1, 2, 3]);
    });
    const urls = counter();
    const { html, objectUrls } = await postProcessPreviewHtml(
      '<h1>Intro</h1><h2>Intro</h2><table><tr><td>x</td></tr></table>' +
        '<p><img src="img/a.png"><img src="img/a.png"><img src="missing.png" alt="m"><img src="https://example.com/w.png"></p>' +
        '<picture><source srcset="img/a.png 1x, https://example.com/b.png 2x"><source srcset="missing.png 2x"></picture>',
      context,
      readAsset,
      urls,
    );
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect([...doc.querySelectorAll('h1,h2')].map((h) => h.id)).toEqual(['intro', 'intro-1']);
    expect(doc.querySelector('div.markdown-table-scroll > table')).not.toBeNull();
    const srcs = [...doc.querySelectorAll('img')].map((i) => i.getAttribute('src'));
    expect(srcs).toEqual(['blob:1:image/png', 'blob:1:image/png', null, 'https://example.com/w.png']);
    const sources = [...doc.querySelectorAll('source')].map((s) => s.getAttribute('srcset'));
    expect(sources).toEqual(['blob:1:image/png 1x, https://example.com/b.png 2x', null]);
    expect(readAsset.mock.calls.map((c) => c[1]).sort()).toEqual(['img/a.png', 'missing.png']);
    expect(readAsset.mock.calls[0][0]).toEqual(context);
    expect(objectUrls).toEqual(['blob:1:image/png']);
  });

  it('shows no local image of an untitled document and asks the core for none', async () => {
    const readAsset = vi.fn(async () => new Uint8Array([1]));
    const { html, objectUrls } = await postProcessPreviewHtml(
      '<img src="a.png"><img src="https://example.com/w.png">',
      undefined,
      readAsset,
      counter(),
    );
    expect(readAsset).not.toHaveBeenCalled();
    expect(objectUrls).toEqual([]);
    expect(html).toBe('<img><img src="https://example.com/w.png">');
  });
});
