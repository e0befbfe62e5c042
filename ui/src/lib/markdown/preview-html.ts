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
export function headingIds(texts: string[]): string[] {
  const seen = new Map<string, number>();
  return texts.map((text) => {
    const slug = headingSlug(text);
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

export interface Processed {
  html: string;
  objectUrls: string[];
}

export interface UrlFactory {
  create(blob: Blob): string;
}

const browserUrls: UrlFactory = { create: (blob) => URL.createObjectURL(blob) };

export async function postProcessPreviewHtml(
  html: string,
  context: AssetContext | undefined,
  readAsset: ReadAsset,
  urls: UrlFactory = browserUrls,
): Promise<Processed> {
  const doc = new DOMParser().parseFromString(html, 'text/html');
  const headings = [...doc.body.querySelectorAll('h1, h2, h3, h4, h5, h6')];
  headingIds(headings.map((h) => h.textContent ?? '')).forEach((id, i) => (headings[i].id = id));

  for (const table of doc.body.querySelectorAll('table')) {
    const wrapper = doc.createElement('div');
    wrapper.className = 'markdown-table-scroll';
    table.replaceWith(wrapper);
    wrapper.append(table);
  }

  const objectUrls: string[] = [];
  const requests = new Map<string, Promise<string | undefined>>();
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
  const elements = [...doc.body.querySelectorAll('img'), ...doc.body.querySelectorAll('source')];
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
  return { html: doc.body.innerHTML, objectUrls };
}
