// Editor text of any size reaches the clipboard in numbered raw-byte pieces that the core assembles, so no
// copy ever travels as one JSON message; short texts take the clipboard's plain text write.
import type { EditorView } from '@codemirror/view';
import { invokeCommand } from '$lib/platform/bridge';
import { uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';

/** Editor text units per piece; at most 3 MiB of UTF-8, below the core's limit per piece. */
export const CHUNK_LENGTH = 1_048_576;
export const IMMEDIATE_PROGRESS_THRESHOLD = 50 * CHUNK_LENGTH;
export const PROGRESS_DELAY_MS = 500;

interface ChunkAnswer {
  completed: boolean;
  inputByteLength: number;
  byteLength: number;
}

/** "1.5 MB", "150 MB": one decimal below 100 MB. */
export function sizeText(bytes: number): string {
  const mb = bytes / 1_048_576;
  return `${mb < 100 ? mb.toFixed(1) : mb.toFixed(0)} MB`;
}

/** The toast of one copy: shown only when the copy is large or slow, and then replaced by its outcome. */
export class CopyProgress {
  #toastId: string | number | undefined;
  #timer: ReturnType<typeof setTimeout> | undefined;
  #setCopyInProgress = false;
  #done = false;

  constructor(sizeHint: number) {
    if (sizeHint >= IMMEDIATE_PROGRESS_THRESHOLD) this.#show();
    else this.#timer = setTimeout(() => this.#show(), PROGRESS_DELAY_MS);
  }

  noteBytes(bytesSoFar: number): void {
    if (bytesSoFar >= IMMEDIATE_PROGRESS_THRESHOLD) this.#show();
  }

  /** A copy that ended before its toast appeared shows nothing: the control that started it gives its own feedback. */
  succeed(bytes: number): void {
    const id = this.#finish();
    if (id !== undefined) toast.success(`Copied to clipboard · ${sizeText(bytes)}`, { id });
  }

  fail(): void {
    const id = this.#finish();
    toast.error('Failed to copy text', id === undefined ? {} : { id });
  }

  #show(): void {
    if (this.#done || this.#toastId !== undefined) return;
    clearTimeout(this.#timer);
    this.#toastId = toast.loading('Preparing copy…');
    uiState.copyInProgress = true;
    this.#setCopyInProgress = true;
  }

  #finish(): string | number | undefined {
    this.#done = true;
    clearTimeout(this.#timer);
    if (this.#setCopyInProgress) uiState.copyInProgress = false;
    return this.#toastId;
  }
}

// One large copy at a time, page-wide: the core keeps one pending copy per window.
let running = false;

const encoder = new TextEncoder();
const isHighSurrogate = (code: number) => code >= 0xd800 && code <= 0xdbff;

const sendChunk = (copyId: string, extra: Record<string, string>, body: Uint8Array) =>
  invokeCommand<ChunkAnswer>('clipboard_write_chunk', body, { headers: { 'x-tarnwick-copy-id': copyId, ...extra } });

/** Copies the text between the two positions; false when nothing was copied (empty range, a copy running, a failure). */
export async function copyRangeChunked(view: EditorView, from: number, to: number): Promise<boolean> {
  if (from >= to || running) return false;
  running = true;
  const progress = new CopyProgress(to - from);
  const copyId = crypto.randomUUID();
  // States are immutable: edits made while the pieces travel do not shift the copied range.
  const state = view.state;
  try {
    let sent = 0;
    let copied = 0;
    for (let pos = from, index = 0; pos < to; index++) {
      let end = Math.min(pos + CHUNK_LENGTH, to);
      if (end < to && isHighSurrogate(state.sliceDoc(end - 1, end).charCodeAt(0))) end--;
      const bytes = encoder.encode(state.sliceDoc(pos, end));
      sent += bytes.length;
      progress.noteBytes(sent);
      const final = end === to;
      const answer = await sendChunk(
        copyId,
        { 'x-tarnwick-copy-index': String(index), 'x-tarnwick-copy-final': final ? '1' : '0' },
        bytes,
      );
      if (answer?.completed !== final) throw new Error('Clipboard copy completed in an unexpected state.');
      if (final) {
        if (answer.inputByteLength !== sent) {
          throw new Error(`Clipboard copy input size mismatch: expected ${sent}, received ${answer.inputByteLength}.`);
        }
        copied = answer.byteLength;
      }
      pos = end;
    }
    progress.succeed(copied);
    if (uiState.activeView === view && view.dom.isConnected) view.focus();
    return true;
  } catch (error) {
    // Frees the core's partial buffer; the core ignores a cancel that names an older copy.
    sendChunk(copyId, { 'x-tarnwick-copy-cancel': '1' }, new Uint8Array(0)).catch(() => {});
    progress.fail();
    console.error('Clipboard copy failed:', error);
    return false;
  } finally {
    running = false;
  }
}

/** Copies the table of the window's CSV session, built by the core; `sizeHint` is the length of the table's text. */
export async function copyCsvTable(sizeHint: number): Promise<boolean> {
  if (running) return false;
  running = true;
  const progress = new CopyProgress(sizeHint);
  try {
    const answer = await invokeCommand<{ version: number; byteLength: number }>('csv_copy_to_clipboard');
    progress.succeed(answer.byteLength);
    return true;
  } catch (error) {
    progress.fail();
    console.error('CSV clipboard copy failed:', error);
    return false;
  } finally {
    running = false;
  }
}

export function copySelection(view: EditorView | undefined): Promise<boolean> {
  if (!view) return Promise.resolve(false);
  const { from, to } = view.state.selection.main;
  return copyRangeChunked(view, from, to);
}

export function copyAll(view: EditorView | undefined): Promise<boolean> {
  if (!view) return Promise.resolve(false);
  return copyRangeChunked(view, 0, view.state.doc.length);
}

export function copySelectionOrAll(view: EditorView | undefined): Promise<boolean> {
  if (!view) return Promise.resolve(false);
  return view.state.selection.main.empty ? copyAll(view) : copySelection(view);
}

/** Copies the selection and, only when the clipboard took it, deletes it as one edit; true when cut. */
export async function cutSelection(view: EditorView | undefined): Promise<boolean> {
  if (!view) return false;
  const before = view.state;
  const { from, to } = before.selection.main;
  if (from === to || !(await copyRangeChunked(view, from, to))) return false;
  // Text typed while the copy ran moved the range: deleting the old positions would remove other text.
  if (view.state.doc !== before.doc) return false;
  view.dispatch({ changes: { from, to }, userEvent: 'delete.cut' });
  view.focus();
  return true;
}

/** Short texts that are no editor range (a file path, the preview's text); rejects on failure. */
export async function copyText(text: string): Promise<void> {
  await invokeCommand('plugin:clipboard|write_text', { text });
}
