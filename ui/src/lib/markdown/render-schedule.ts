// When the preview renders: at once for the first text, then once per 120 ms pause in typing; an empty or
// too large text cancels instead. A result is shown only while its render is still the current one.
import { isErrorKind } from '$lib/platform/bridge';
import type { AssetContext, Processed } from './preview-html';

export const RENDER_DELAY_MS = 120;
export const PREVIEW_LIMIT_BYTES = 5 * 1_048_576;
export const TOO_LARGE_NOTICE = 'Markdown preview is available for documents up to 5 MB.';
export const FAILED_NOTICE = 'Markdown preview could not be rendered.';

/** Exact and mostly without encoding: a UTF-16 unit takes one to three UTF-8 bytes. */
export function exceedsPreviewLimit(text: string): boolean {
  if (text.length > PREVIEW_LIMIT_BYTES) return true;
  if (text.length <= Math.floor(PREVIEW_LIMIT_BYTES / 3)) return false;
  return new TextEncoder().encode(text).length > PREVIEW_LIMIT_BYTES;
}

/** `H` is what a render shows: the HTML, or the pane's prepared form of it. */
export interface RenderDeps<H = string> {
  render(text: string): Promise<string>;
  cancel(): Promise<unknown>;
  postProcess(html: string, context: AssetContext | undefined): Promise<Processed<H>>;
  revoke(url: string): void;
  /** Puts the HTML (or a notice) in the pane; `afterUpdate` runs once the page shows it. */
  show(state: { html: H | ''; notice: string }, afterUpdate?: () => void): void;
  onFailure?(error: unknown): void;
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
}

export interface RenderInput {
  /** Builds the text: called once, when the render is due, not at every key (it takes 23 ms at 4.5 MB). */
  text: () => string;
  /** The text's length in UTF-16 units, known without building it. */
  length: number;
  documentId: string | undefined;
  documentGeneration: number | undefined;
}

export class RenderSchedule<H = string> {
  counter = 0;
  current = 0;
  renderedBefore = false;
  objectUrls: string[] = [];
  context: AssetContext | undefined;
  #timer: unknown;
  #setTimer: (fn: () => void, ms: number) => unknown;
  #clearTimer: (handle: unknown) => void;

  constructor(private deps: RenderDeps<H>) {
    this.#setTimer = deps.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.#clearTimer = deps.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
  }

  /** The text, the document's id or its generation changed. */
  update(input: RenderInput): void {
    this.#stopTimer();
    if (input.length === 0) return this.#cancelInto('');
    // Every UTF-16 unit takes at least one byte.
    if (input.length > PREVIEW_LIMIT_BYTES) return this.#cancelInto(TOO_LARGE_NOTICE);
    this.#timer = this.#setTimer(() => {
      this.#timer = undefined;
      const text = input.text();
      if (exceedsPreviewLimit(text)) return this.#cancelInto(TOO_LARGE_NOTICE);
      void this.#render(text, input);
    }, this.renderedBefore ? RENDER_DELAY_MS : 0);
  }

  /** The pane goes away: nothing pending is shown, the core drops the running render, images are released. */
  dispose(): void {
    this.#stopTimer();
    this.current = ++this.counter;
    this.deps.cancel().catch(() => {});
    this.#revokeAll();
    this.context = undefined;
  }

  #stopTimer(): void {
    if (this.#timer !== undefined) this.#clearTimer(this.#timer);
    this.#timer = undefined;
  }

  #revokeAll(): void {
    for (const url of this.objectUrls) this.deps.revoke(url);
    this.objectUrls = [];
  }

  #cancelInto(notice: string): void {
    this.current = ++this.counter;
    this.deps.cancel().catch(() => {});
    this.renderedBefore = false;
    this.context = undefined;
    this.#revokeAll();
    this.deps.show({ html: '', notice });
  }

  async #render(text: string, { documentId, documentGeneration }: RenderInput): Promise<void> {
    const number = ++this.counter;
    this.current = number;
    this.renderedBefore = true;
    const context =
      documentId !== undefined && documentGeneration !== undefined ? { documentId, documentGeneration } : undefined;
    try {
      const html = await this.deps.render(text);
      if (number !== this.current) return;
      const processed = await this.deps.postProcess(html, context);
      if (number !== this.current) {
        for (const url of processed.objectUrls) this.deps.revoke(url);
        return;
      }
      const previous = this.objectUrls;
      this.objectUrls = processed.objectUrls;
      this.context = context;
      this.deps.show({ html: processed.html, notice: '' }, () => {
        for (const url of previous) this.deps.revoke(url);
      });
    } catch (error) {
      if (number !== this.current || isErrorKind(error, 'cancelled')) return;
      this.deps.show({ html: '', notice: FAILED_NOTICE });
      this.deps.onFailure?.(error);
    }
  }
}
