// The page's finishing of the core's sanitised preview HTML: heading ids, scrollable tables, and local images
// turned into object URLs of bytes the core read under the document's grant.

const IMAGE_TYPES: Record<string, string> = {
  avif: 'image/avif',
  bmp: 'image/bmp',
  gif: 'image/gif',
  ico: 'image/x-icon',
  jpeg: 'image/jpeg',
  jpg: 'image/jpeg',
  png: 'image/png',
  svg: 'image/svg+xml',
  webp: 'image/webp',
};

export function imageMimeType(reference: string): string {
  const cut = reference.split(/[?#]/, 1)[0].toLowerCase();
  const name = cut.slice(cut.lastIndexOf('/') + 1);
  const dot = name.lastIndexOf('.');
  return (dot >= 0 && IMAGE_TYPES[name.slice(dot + 1)]) || 'application/octet-stream';
}

/** A reference the document's folder serves: not empty, not an anchor, not rooted, no scheme. */
export function isLocalReference(reference: string): boolean {
  const r = reference.trim();
  if (!r || r.startsWith('#') || r.startsWith('/')) return false;
  return !/^[a-z][a-z0-9+.-]*:/i.test(r);
}

/** The anchor slug of a heading's text; "section" when nothing is left. */
export function headingSlug(text: string): string {
  const slug = text
    .trim()
    .toLocaleLowerCase()
    .replace(/[^\p{L}\p{M}\p{N}\s_-]/gu, '')
    .replace(/\s+/g, '-');
  return slug || 'section';
}

/** Ids for headings in document order: the first of a slug gets it bare, later ones "-1", "-2" and so on. */
export const headingIds = (texts: string[]): string[] => numberSlugs(texts.map(headingSlug));

export function numberSlugs(slugs: string[]): string[] {
  const seen = new Map<string, number>();
  return slugs.map((slug) => {
    const count = seen.get(slug);
    seen.set(slug, (count ?? -1) + 1);
    return count === undefined ? slug : `${slug}-${count + 1}`;
  });
}

/** A `srcset` with its local candidates rewritten by `resolve` (undefined drops the candidate); null when none survive. */
export function rewriteSrcset(srcset: string, resolve: (address: string) => string | undefined): string | null {
  const out: string[] = [];
  for (const raw of srcset.split(',')) {
    const candidate = raw.trim();
    if (!candidate) continue;
    const [address, ...descriptors] = candidate.split(/\s+/);
    if (!isLocalReference(address)) {
      out.push(candidate);
      continue;
    }
    const url = resolve(address);
    if (url !== undefined) out.push([url, ...descriptors].join(' '));
  }
  return out.length ? out.join(', ') : null;
}

export interface AssetContext {
  documentId: string;
  documentGeneration: number;
}

/** Reads one local image's bytes through the core; rejects when it cannot. */
export type ReadAsset = (context: AssetContext, resourcePath: string) => Promise<Uint8Array>;

export interface Processed<H = string> {
  html: H;
  objectUrls: string[];
}

export interface UrlFactory {
  create(blob: Blob): string;
}

export const browserUrls: UrlFactory = { create: (blob) => URL.createObjectURL(blob) };

/** The image requests of one render, shared by reference so that each is fetched once. */
export type AssetRequests = Map<string, Promise<string | undefined>>;

/** True when `node` is or holds an `img` or `source` that names an image of the document's folder. */
export function hasLocalImages(node: Node): boolean {
  if (node.nodeType !== Node.ELEMENT_NODE && node.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) return false;
  const root = node as Element;
  const own = root.nodeType === Node.ELEMENT_NODE && root.matches('img, source') ? [root] : [];
  for (const element of [...own, ...root.querySelectorAll('img, source')]) {
    const src = element.getAttribute('src');
    if (src !== null && isLocalReference(src)) return true;
    const srcset = element.getAttribute('srcset');
    if (srcset !== null && srcset.split(',').some((c) => isLocalReference(c.trim().split(/\s+/)[0]))) return true;
  }
  return false;
}

/** Wraps the tables of `root` and turns its local images into object URLs (pushed on `objectUrls`). */
export async function finishTablesAndImages(
  root: ParentNode,
  context: AssetContext | undefined,
  readAsset: ReadAsset,
  urls: UrlFactory,
  requests: AssetRequests,
  objectUrls: string[],
): Promise<void> {
  for (const table of root.querySelectorAll('table')) {
    const wrapper = table.ownerDocument.createElement('div');
    wrapper.className = 'markdown-table-scroll';
    table.replaceWith(wrapper);
    wrapper.append(table);
  }

  const urlOf = (reference: string): Promise<string | undefined> => {
    let request = requests.get(reference);
    if (!request) {
      request = context
        ? readAsset(context, reference).then(
            (bytes) => {
              const url = urls.create(new Blob([bytes as BlobPart], { type: imageMimeType(reference) }));
              objectUrls.push(url);
              return url;
            },
            () => undefined,
          )
        : Promise.resolve(undefined);
      requests.set(reference, request);
    }
    return request;
  };

  const work: Promise<void>[] = [];
  const elements = [...root.querySelectorAll('img'), ...root.querySelectorAll('source')];
  for (const element of elements) {
    const src = element.getAttribute('src');
    if (src !== null && isLocalReference(src)) {
      work.push(
        urlOf(src).then((url) => (url === undefined ? element.removeAttribute('src') : element.setAttribute('src', url))),
      );
    }
    const srcset = element.getAttribute('srcset');
    if (srcset !== null) {
      const locals = srcset
        .split(',')
        .map((c) => c.trim().split(/\s+/)[0])
        .filter((a) => a && isLocalReference(a));
      work.push(
        Promise.all(locals.map(async (a) => [a, await urlOf(a)] as const)).then((pairs) => {
          const resolved = new Map(pairs);
          const rewritten = rewriteSrcset(srcset, (a) => resolved.get(a));
          if (rewritten === null) element.removeAttribute('srcset');
          else element.setAttribute('srcset', rewritten);
        }),
      );
    }
  }
  await Promise.all(work);
}

export async function postProcessPreviewHtml(
  html: string,
  context: AssetContext | undefined,
  readAsset: ReadAsset,
  urls: UrlFactory = browserUrls,
): Promise<Processed> {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const headings = [...doc.body.querySelectorAll('h1, h2, h3, h4, h5, h6')];
  headingIds(headings.map((h) => h.textContent ?? '')).forEach((id, i) => (headings[i].id = id));
  const objectUrls: string[] = [];
  await finishTablesAndImages(doc.body, context, readAsset, urls, new Map(), objectUrls);
  return { html: doc.body.innerHTML, objectUrls };
}
