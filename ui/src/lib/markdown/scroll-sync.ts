// Keeps the editor and the preview scrolled to the same place. The side the user last touched drives; the
// other follows in animation frames, and scroll events of the following side are ignored, so the two never
// chase each other.
import type { EditorView } from '@codemirror/view';
import {
  approach,
  anchorsFromColumns,
  MarkColumns,
  markedLine,
  editorOffset,
  editorPosition,
  editorToPreview,
  previewToEditor,
  type LineGeometry,
  type ScrollAnchor,
} from './scroll-map';
import { PART_CLASS } from './preview-blocks';

const CONTENT_DELAY_MS = 90;
const RESIZE_DELAY_MS = 60;
const IMAGE_DONE_DELAY_MS = 40;
const IMAGE_PENDING_DELAY_MS = 140;
// A click counts too: an anchor followed in the preview moves the preview, never the editor's position.
const DRIVE_EVENTS = ['pointerenter', 'pointermove', 'pointerdown', 'focusin', 'wheel', 'touchstart', 'click'] as const;

type Side = 'editor' | 'preview';

// The range ends where the last line meets the bottom of the view: the space the editor may scroll past its
// end is blank, and a preview scrolled to its end must not take the editor there.
function textScrollRange(view: EditorView): number {
  const scroller = view.scrollDOM;
  const full = scroller.scrollHeight - scroller.clientHeight;
  const documentTop = view.documentTop - scroller.getBoundingClientRect().top + scroller.scrollTop;
  const textBottom = documentTop + view.lineBlockAt(view.state.doc.length).bottom;
  return Math.max(0, Math.min(full, textBottom - scroller.clientHeight));
}

function geometryOf(view: EditorView): LineGeometry {
  const doc = view.state.doc;
  return {
    lineCount: doc.lines,
    scrollRange: textScrollRange(view),
    lineTop: (line) => view.lineBlockAt(doc.line(Math.min(Math.max(1, line), doc.lines)).from).top,
    lineAt: (offset) => doc.lineAt(view.lineBlockAtHeight(offset).from).number,
  };
}

export function createScrollSync(view: EditorView, preview: HTMLElement): () => void {
  const scroller = view.scrollDOM;
  const editorRoot = (scroller.closest('.cm-editor') as HTMLElement | null) ?? view.dom;
  let driving: Side = 'editor';
  let anchors: ScrollAnchor[] = [];
  let frame = 0;
  let resyncTimer: ReturnType<typeof setTimeout> | undefined;
  let resyncFrame = 0;
  let rebuildRequested = false;
  let target: { side: Side; offset: number } | undefined;
  let pendingImages = new Set<HTMLImageElement>();
  // The marks of each part of the preview, offset from the part's top: a part whose content and width did
  // not change lays out as before, only moved, so a rebuild measures the parts and the changed ones' marks.
  let partMarks = new WeakMap<Element, MarkColumns>();
  let marksCapacity = 64;
  const cleanups: (() => void)[] = [];

  const previewRange = () => Math.max(0, preview.scrollHeight - preview.clientHeight);

  function rebuild() {
    const range = previewRange();
    const base = preview.getBoundingClientRect().top - preview.scrollTop;
    const marks = new MarkColumns(marksCapacity);
    const measure = (root: Element, origin: number, into: MarkColumns) => {
      const mark = (el: Element) => into.push(markedLine(el.getAttribute('data-line')), el.getBoundingClientRect().top - origin);
      if (root.hasAttribute('data-line')) mark(root);
      for (const el of root.querySelectorAll('[data-line]')) mark(el);
    };
    for (const child of preview.children) {
      if (!child.classList.contains(PART_CLASS)) {
        measure(child, base, marks);
        continue;
      }
      const top = child.getBoundingClientRect().top;
      let own = partMarks.get(child);
      if (!own) {
        partMarks.set(child, (own = new MarkColumns()));
        measure(child, top, own);
      }
      marks.append(own, top - base);
    }
    marksCapacity = marks.length;
    anchors = anchorsFromColumns(marks, view.state.doc.lines, range);
  }

  const partOf = (node: Node | null) =>
    (node instanceof Element ? node : node?.parentElement)?.closest(`.${PART_CLASS}`) ?? undefined;
  const forget = (node: Node | null) => {
    const part = partOf(node);
    if (part) partMarks.delete(part);
  };

  function animate() {
    frame = 0;
    if (!target) return;
    const element = target.side === 'preview' ? preview : scroller;
    const next = approach(element.scrollTop, target.offset);
    element.scrollTop = next;
    if (next === target.offset || Math.abs(element.scrollTop - target.offset) < 0.5) target = undefined;
    else frame = requestAnimationFrame(animate);
  }

  function follow(side: Side, offset: number) {
    target = { side, offset };
    if (!frame) frame = requestAnimationFrame(animate);
  }

  function stopFollowing(side: Side) {
    if (target?.side !== side) return;
    target = undefined;
    if (frame) cancelAnimationFrame(frame);
    frame = 0;
  }

  function followEditor(position: number) {
    const range = previewRange();
    if (range > 0) follow('preview', editorToPreview(anchors, position) * range);
  }

  function followPreview(fraction: number) {
    if (previewRange() > 0) follow('editor', editorOffset(geometryOf(view), previewToEditor(anchors, fraction)));
  }

  const onEditorScroll = () => {
    if (driving === 'editor') followEditor(editorPosition(geometryOf(view), scroller.scrollTop));
  };
  const onPreviewScroll = () => {
    const range = previewRange();
    if (driving === 'preview' && range > 0) followPreview(preview.scrollTop / range);
  };

  function drive(side: Side) {
    if (driving === side) return;
    driving = side;
    stopFollowing(side);
  }

  function resync() {
    resyncFrame = requestAnimationFrame(() => {
      resyncFrame = 0;
      const range = previewRange();
      if (driving === 'editor') {
        const position = editorPosition(geometryOf(view), scroller.scrollTop);
        if (rebuildRequested) rebuild();
        rebuildRequested = false;
        if (range > 0) followEditor(position);
      } else {
        const position = range > 0 ? previewToEditor(anchors, preview.scrollTop / range) : 0;
        if (rebuildRequested) rebuild();
        rebuildRequested = false;
        if (range > 0) follow('editor', editorOffset(geometryOf(view), position));
      }
    });
  }

  function schedule(delay: number, withRebuild: boolean) {
    rebuildRequested ||= withRebuild;
    clearTimeout(resyncTimer);
    if (resyncFrame) cancelAnimationFrame(resyncFrame);
    resyncFrame = 0;
    resyncTimer = setTimeout(resync, delay);
  }

  function trackImages() {
    pendingImages = new Set([...preview.querySelectorAll('img')].filter((img) => !img.complete));
  }

  const onImageDone = (event: Event) => {
    if (!(event.target instanceof HTMLImageElement)) return;
    pendingImages.delete(event.target);
    forget(event.target);
    schedule(pendingImages.size === 0 ? IMAGE_DONE_DELAY_MS : IMAGE_PENDING_DELAY_MS, true);
  };

  const listen = (target: EventTarget, type: string, fn: EventListener, options?: AddEventListenerOptions) => {
    target.addEventListener(type, fn, options);
    cleanups.push(() => target.removeEventListener(type, fn, options));
  };

  for (const type of DRIVE_EVENTS) {
    listen(editorRoot, type, () => drive('editor'), { passive: true });
    listen(preview, type, () => drive('preview'), { passive: true });
  }
  listen(scroller, 'scroll', onEditorScroll, { passive: true });
  listen(preview, 'scroll', onPreviewScroll, { passive: true });
  listen(preview, 'load', onImageDone, { capture: true });
  listen(preview, 'error', onImageDone, { capture: true });
  // A font that arrives late lays the text out anew.
  listen(document.fonts, 'loadingdone', () => (partMarks = new WeakMap()));

  const mutations = new MutationObserver((records) => {
    let nodes = false;
    for (const record of records) {
      forget(record.target);
      nodes ||= record.type === 'childList' || record.attributeName === 'data-line';
    }
    if (!nodes) return;
    trackImages();
    schedule(CONTENT_DELAY_MS, true);
  });
  // Attributes and texts too, for the parts whose marks are kept; only nodes and line marks resync.
  mutations.observe(preview, { childList: true, subtree: true, attributes: true, characterData: true });
  const previewSize = new ResizeObserver(() => {
    partMarks = new WeakMap();
    schedule(RESIZE_DELAY_MS, true);
  });
  previewSize.observe(preview);
  const editorSize = new ResizeObserver(() => schedule(RESIZE_DELAY_MS, false));
  editorSize.observe(scroller);

  preview.scrollTop = 0;
  trackImages();
  rebuild();

  return () => {
    for (const cleanup of cleanups) cleanup();
    mutations.disconnect();
    previewSize.disconnect();
    editorSize.disconnect();
    clearTimeout(resyncTimer);
    if (resyncFrame) cancelAnimationFrame(resyncFrame);
    if (frame) cancelAnimationFrame(frame);
  };
}
