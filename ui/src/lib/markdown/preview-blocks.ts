// The preview's content kept as the top-level blocks of the core's HTML, so that a render replaces only the
// blocks whose HTML changed. Replacing the whole content makes the page lay out every block again, which
// takes seconds for a long text and holds up the keys typed meanwhile. The result is the DOM that inserting
// the whole post-processed HTML gives.
import {
  browserUrls,
  finishTablesAndImages,
  hasLocalImages,
  headingSlug,
  numberSlugs,
  type AssetContext,
  type AssetRequests,
  type ReadAsset,
  type UrlFactory,
} from './preview-html';

const VOID_ELEMENTS = new Set([
  'area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr',
  'basefont', 'bgsound', 'frame', 'keygen', 'param',
]);

const LT = 60;
const SLASH = 47;

function isStartTag(html: string, at: number): boolean {
  if (html.charCodeAt(at) !== LT) return false;
  const c = html.charCodeAt(at + 1) | 0x20;
  return c >= 97 && c <= 122;
}

function tagNameEnd(html: string, from: number, limit: number): number {
  let i = from;
  while (i < limit) {
    const c = html.charCodeAt(i);
    if (c === 62 || c === SLASH || c === 32 || c === 9 || c === 10 || c === 12 || c === 13) break;
    i++;
  }
  return i;
}

/**
 * Where the top-level blocks of `html` between `from` and `to` begin: a block is a top-level element with the
 * text after it; the first also holds any text before it when `first` is set (the start of the document).
 * Undefined when the markup does not nest as the sanitiser writes it (every `<` opens a tag, every element
 * but a void one is closed in order).
 */
export function blockStarts(html: string, from: number, to: number, first: boolean): number[] | undefined {
  const starts = [from];
  const open: string[] = [];
  let elements = 0;
  let i = html.indexOf('<', from);
  while (i !== -1 && i < to) {
    const closing = html.charCodeAt(i + 1) === SLASH;
    const nameStart = closing ? i + 2 : i + 1;
    const end = html.indexOf('>', nameStart);
    if (end === -1 || end >= to) return undefined;
    const name = html.slice(nameStart, tagNameEnd(html, nameStart, end));
    if (!name) return undefined;
    if (closing) {
      if (open.pop() !== name) return undefined;
    } else {
      if (open.length === 0 && (elements++ > 0 || !first) && i > from) starts.push(i);
      if (!VOID_ELEMENTS.has(name)) open.push(name);
    }
    i = html.indexOf('<', end + 1);
  }
  return open.length === 0 ? starts : undefined;
}

const LINE_MARK = / data-line="(\d+)"/g;

function firstLine(raw: string): number {
  LINE_MARK.lastIndex = 0;
  const match = LINE_MARK.exec(raw);
  return match ? Number(match[1]) : 0;
}

/** The block's HTML with its line marks counted from its first: equal for a block moved to other lines. */
function shape(raw: string, line: number): string {
  return line === 0 ? raw : raw.replace(LINE_MARK, (_, n: string) => ` data-line="${Number(n) - line}"`);
}

interface Block {
  raw: string;
  line: number;
  nodes: ChildNode[];
  headings: HTMLElement[];
  /** The headings' slugs, read once: a kept block's text does not change. */
  slugs: string[];
  /** Holds images of the document's folder, whose object URLs belong to one render: rebuilt every time. */
  local: boolean;
  shape?: string;
}

/** Consecutive blocks rebuilt from their HTML, post-processed in a detached document. */
interface Run {
  raws: string[];
  /** Index of the run's first block in the new list. */
  at: number;
  html: string;
  local: boolean[] | undefined;
}

export interface PreparedPreview {
  readonly base: readonly Block[];
  readonly raws: string[];
  /** For each new block: the old block it keeps (with the line shift), or the run that rebuilds it. */
  readonly kept: ({ from: number; shift: number } | undefined)[];
  readonly runs: Run[];
}

// A top-level element starts a group; the first element joins the text before it when the run opens the document.
function groups(nodes: NodeListOf<ChildNode> | ChildNode[], first: boolean): ChildNode[][] {
  const out: ChildNode[][] = [];
  let elements = 0;
  for (const node of [...nodes]) {
    const element = node.nodeType === Node.ELEMENT_NODE;
    const opens = element && (elements++ > 0 || !first);
    if (opens || out.length === 0) out.push([node]);
    else out[out.length - 1].push(node);
  }
  return out;
}

const HEADINGS = 'h1, h2, h3, h4, h5, h6';

function headingsOf(nodes: ChildNode[]): { headings: HTMLElement[]; slugs: string[] } {
  const headings: HTMLElement[] = [];
  for (const node of nodes) {
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    if ((node as Element).matches(HEADINGS)) headings.push(node as HTMLElement);
    for (const inner of (node as Element).querySelectorAll<HTMLElement>(HEADINGS)) headings.push(inner);
  }
  return { headings, slugs: headings.map((h) => headingSlug(h.textContent ?? '')) };
}

export class PreviewBlocks {
  #blocks: Block[] = [];

  constructor(
    private readonly root: () => HTMLElement | undefined,
    private readonly readAsset: ReadAsset,
    private readonly urls: UrlFactory = browserUrls,
  ) {}

  /** Works out which blocks of `html` differ from the shown ones and post-processes those (images fetched). */
  async prepare(html: string, context: AssetContext | undefined): Promise<{ html: PreparedPreview; objectUrls: string[] }> {
    const base = this.#blocks;
    const raws: string[] = [];
    const kept: PreparedPreview['kept'] = [];

    // Unchanged blocks before the edit.
    let p = 0;
    let at = 0;
    while (p < base.length && html.startsWith(base[p].raw, at)) {
      const end = at + base[p].raw.length;
      if (end < html.length && !isStartTag(html, end)) break;
      raws.push(base[p].raw);
      kept.push({ from: p, shift: 0 });
      at = end;
      p++;
    }
    // Unchanged blocks after it; never the first block, which alone may begin with text.
    let s = 0;
    let tail = html.length;
    const floor = Math.max(p, 1);
    while (base.length - 1 - s >= floor) {
      const raw = base[base.length - 1 - s].raw;
      const start = tail - raw.length;
      if (start < at || !html.startsWith(raw, start)) break;
      tail = start;
      s++;
    }

    const starts = blockStarts(html, at, tail, at === 0);
    if (!starts) return this.#prepareWhole(html, context);
    const middle = starts.map((start, i) => html.slice(start, i + 1 < starts.length ? starts[i + 1] : tail));
    if (at === tail) middle.length = 0;

    // Blocks after the edit that only moved to other lines (a line added or removed above them).
    let moved = 0;
    const oldMiddleEnd = base.length - s;
    while (moved < middle.length && oldMiddleEnd - 1 - moved >= floor) {
      const old = base[oldMiddleEnd - 1 - moved];
      const raw = middle[middle.length - 1 - moved];
      if (at === 0 && moved === middle.length - 1) break;
      if (raw !== old.raw) {
        const line = firstLine(raw);
        if (line === 0 || old.line === 0) break;
        old.shape ??= shape(old.raw, old.line);
        if (shape(raw, line) !== old.shape) break;
      }
      moved++;
    }

    const fresh = middle.length - moved;
    for (let i = 0; i < fresh; i++) {
      raws.push(middle[i]);
      kept.push(undefined);
    }
    for (let i = 0; i < moved; i++) {
      const from = oldMiddleEnd - moved + i;
      const raw = middle[fresh + i];
      raws.push(raw);
      kept.push({ from, shift: firstLine(raw) - base[from].line });
    }
    for (let i = oldMiddleEnd; i < base.length; i++) {
      raws.push(base[i].raw);
      kept.push({ from: i, shift: 0 });
    }

    // Blocks with images of the document's folder are post-processed again even when kept.
    for (let i = 0; i < kept.length; i++) {
      const k = kept[i];
      if (k && base[k.from].local) kept[i] = undefined;
    }
    const runs: Run[] = [];
    for (let i = 0; i < kept.length; i++) {
      if (kept[i]) continue;
      const last = runs.at(-1);
      if (last && last.at + last.raws.length === i) last.raws.push(raws[i]);
      else runs.push({ raws: [raws[i]], at: i, html: '', local: undefined });
    }
    const objectUrls = await this.#finish(runs, context);
    return { html: { base, raws, kept, runs }, objectUrls };
  }

  async #prepareWhole(html: string, context: AssetContext | undefined) {
    const runs: Run[] = [{ raws: [html], at: 0, html: '', local: undefined }];
    const objectUrls = await this.#finish(runs, context);
    return { html: { base: this.#blocks, raws: [html], kept: [undefined], runs }, objectUrls };
  }

  async #finish(runs: Run[], context: AssetContext | undefined): Promise<string[]> {
    const requests: AssetRequests = new Map();
    const objectUrls: string[] = [];
    const parser = new DOMParser();
    await Promise.all(
      runs.map(async (run) => {
        // A run inside the document is read as the body's content, as it is in the whole document.
        const doc = parser.parseFromString((run.at === 0 ? '' : '<body>') + run.raws.join(''), 'text/html');
        const parts = groups(doc.body.childNodes, run.at === 0);
        if (parts.length === run.raws.length) run.local = parts.map((nodes) => nodes.some(hasLocalImages));
        else run.local = run.raws.map(() => hasLocalImages(doc.body));
        await finishTablesAndImages(doc.body, context, this.readAsset, this.urls, requests, objectUrls);
        run.html = doc.body.innerHTML;
      }),
    );
    return objectUrls;
  }

  /** Puts prepared blocks in the preview: kept blocks stay in place (line marks moved), the others are replaced. */
  apply(prepared: PreparedPreview): void {
    const root = this.root();
    if (!root) return;
    const { base, raws, kept, runs } = prepared;
    if (base !== this.#blocks) throw new Error('The preview changed since this render was prepared');
    const built = new Map<number, Block[]>();
    const runAt = new Map<number, Run>();
    for (const run of runs) {
      runAt.set(run.at, run);
      // Parsed in a template, whose scripts never run (a contextual fragment's would, once inserted).
      const template = document.createElement('template');
      template.innerHTML = run.html;
      const fragment = template.content;
      const parts = groups(fragment.childNodes, run.at === 0);
      if (parts.length === run.raws.length) {
        built.set(
          run.at,
          parts.map((nodes, i) => ({
            raw: run.raws[i],
            line: firstLine(run.raws[i]),
            nodes,
            ...headingsOf(nodes),
            local: run.local?.[i] ?? true,
          })),
        );
      } else {
        // The run's blocks read together otherwise than alone: they stay one block.
        const nodes = [...fragment.childNodes];
        const raw = run.raws.join('');
        built.set(run.at, [{ raw, line: firstLine(raw), nodes, ...headingsOf(nodes), local: true }]);
      }
    }

    // A changed block takes over the shown block in its place when both have the same elements: the page
    // lays out a block whose content changed far faster than one taken out of a long preview.
    const keptOld = new Uint8Array(base.length);
    for (const k of kept) if (k) keptOld[k.from] = 1;
    const stays = keptOld.slice();
    const next: Block[] = [];
    const inPlace: boolean[] = [];
    let old = 0;
    // Heading ids are numbered again only when a heading came, went or changed: kept ones keep theirs
    // (5-25 ms for the 13,000 headings of a 1 MiB text).
    let headingsChanged = false;
    for (let i = 0; i < raws.length; ) {
      const k = kept[i];
      if (k) {
        const block = base[k.from];
        if (k.shift !== 0) shiftLines(block, k.shift);
        block.raw = raws[i];
        block.line += block.line === 0 ? 0 : k.shift;
        next.push(block);
        inPlace.push(true);
        old = k.from + 1;
        i++;
        continue;
      }
      const blocks = built.get(i);
      const run = runAt.get(i);
      if (!run || !blocks) throw new Error('A changed preview block has no content');
      for (const block of blocks) {
        const shown = old < base.length && !keptOld[old] ? base[old] : undefined;
        if (shown) old++;
        if (shown && shown.headings.length > 0) headingsChanged = true;
        const merged = shown && takeOver(shown, block);
        if ((merged || block).headings.length > 0) headingsChanged = true;
        if (merged) stays[old - 1] = 1;
        next.push(merged || block);
        inPlace.push(!!merged);
      }
      i += run.raws.length;
    }
    const touched = new Set<ParentNode>();
    for (let i = 0; i < base.length; i++) {
      if (stays[i]) continue;
      if (base[i].headings.length > 0) headingsChanged = true;
      for (const node of base[i].nodes) {
        if (node.parentNode) touched.add(node.parentNode);
        node.remove();
      }
    }
    // From the end, each new block goes before the next one, which is in place by then; the last goes into
    // the last part.
    let before: ChildNode | null = null;
    for (let i = next.length - 1; i >= 0; i--) {
      const nodes = next[i].nodes;
      if (!inPlace[i]) {
        const part = before?.parentNode ?? lastPart(root);
        touched.add(part);
        for (const node of nodes) part.insertBefore(node, before);
      }
      if (nodes.length > 0) before = nodes[0];
    }
    for (const part of touched) if (part !== root) resize(part as Element);
    this.#blocks = next;
    if (headingsChanged) this.#numberHeadings();
  }

  clear(): void {
    this.#blocks = [];
    this.root()?.replaceChildren();
  }

  // Heading ids count repeats of a slug through the whole document, so one new heading can renumber later ones.
  #numberHeadings(): void {
    const headings: HTMLElement[] = [];
    const slugs: string[] = [];
    for (const block of this.#blocks) {
      for (const heading of block.headings) headings.push(heading);
      for (const slug of block.slugs) slugs.push(slug);
    }
    numberSlugs(slugs).forEach((id, i) => {
      if (headings[i].id !== id) headings[i].id = id;
    });
  }
}

// The blocks sit in parts of about PART_BLOCKS each, so that the page lays out and paints a changed part and
// steps over the others, instead of stepping over every block of the preview for each frame.
export const PART_CLASS = 'markdown-preview-part';
const PART_BLOCKS = 128;

function newPart(): HTMLElement {
  const part = document.createElement('div');
  part.className = PART_CLASS;
  return part;
}

function lastPart(root: HTMLElement): HTMLElement {
  const last = root.lastElementChild;
  if (last instanceof HTMLElement && last.classList.contains(PART_CLASS)) return last;
  return root.appendChild(newPart());
}

// An emptied part goes; one grown past twice its size is cut into parts of the usual size.
function resize(part: Element): void {
  if (!part.firstChild) return void part.remove();
  if (part.childElementCount <= 2 * PART_BLOCKS) return;
  const cuts: DocumentFragment[] = [];
  let elements = 0;
  for (let node: ChildNode | null = part.firstChild; node; ) {
    const following: ChildNode | null = node.nextSibling;
    if (node.nodeType === Node.ELEMENT_NODE && elements++ % PART_BLOCKS === 0 && elements > 1) {
      cuts.push(document.createDocumentFragment());
    }
    cuts.at(-1)?.append(node);
    node = following;
  }
  let after: Element = part;
  for (const cut of cuts) {
    const next = newPart();
    next.append(cut);
    after.after(next);
    after = next;
  }
}

/**
 * Gives the shown block the content of `fresh` when their nodes pair up (elements of one name, texts): the
 * shown elements stay, with the new attributes and children. Undefined, and nothing changed, otherwise.
 */
function takeOver(shown: Block, fresh: Block): Block | undefined {
  const { nodes } = shown;
  if (nodes.length !== fresh.nodes.length) return undefined;
  for (let i = 0; i < nodes.length; i++) {
    const a = nodes[i];
    const b = fresh.nodes[i];
    if (a.nodeType !== b.nodeType) return undefined;
    if (a.nodeType === Node.ELEMENT_NODE) {
      if ((a as Element).tagName !== (b as Element).tagName || (a as Element).namespaceURI !== (b as Element).namespaceURI) {
        return undefined;
      }
    } else if (a.nodeType !== Node.TEXT_NODE) return undefined;
  }
  for (let i = 0; i < nodes.length; i++) {
    const a = nodes[i];
    const b = fresh.nodes[i];
    if (a.nodeType === Node.TEXT_NODE) {
      if ((a as Text).data !== (b as Text).data) (a as Text).data = (b as Text).data;
      continue;
    }
    const element = a as Element;
    // Attributes in the new order, as a fresh element has them.
    for (const name of element.getAttributeNames()) element.removeAttribute(name);
    for (const attribute of (b as Element).attributes) {
      element.setAttributeNS(attribute.namespaceURI, attribute.name, attribute.value);
    }
    element.replaceChildren();
    while (b.firstChild) element.appendChild(b.firstChild);
  }
  return { ...fresh, nodes, ...headingsOf(nodes) };
}

function shiftLines(block: Block, shift: number): void {
  for (const node of block.nodes) {
    if (node.nodeType !== Node.ELEMENT_NODE) continue;
    const element = node as Element;
    const marked = element.hasAttribute('data-line') ? [element, ...element.querySelectorAll('[data-line]')] : element.querySelectorAll('[data-line]');
    for (const mark of marked) {
      const value = mark.getAttribute('data-line');
      if (value !== null && /^\d+$/.test(value)) mark.setAttribute('data-line', String(Number(value) + shift));
    }
  }
}
