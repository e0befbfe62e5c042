// Running one transformation from the page: the request, the core's progress and chunk events, the loader
// with its Cancel button, and the result put into the editor as one undoable change.
import type { Text } from '@codemirror/state';
import { Channel, errorMessage, invokeCommand } from '$lib/platform/bridge';
import { applyEditorChange, type EditorHandle, type IndentConfig } from '$lib/editor/handle';
import { finishLoaderProgress, setLoaderMessage, uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { findTransformation } from './catalogue';
import { chunksToDocumentText, TextChunkAssembler, type ChunkEvent } from './chunks';

export interface TransformationRequest {
  actionId: string;
  text: string;
  requestId: number;
  params?: { indentConfig: IndentConfig };
}

export type TransformationLevel = 'success' | 'error' | 'info';

export type TransformationResponse =
  | { kind: 'replace-text'; chunkCount: number; message: string | null; level: TransformationLevel | null }
  | { kind: 'show-message'; message: string; level: TransformationLevel };

type TransformationEvent = { type: 'progress'; current: number; total: number } | ChunkEvent;

/** What a run needs of the main page. */
export interface TransformationHost {
  /** The open document's editor; none before the first editor state exists. */
  handle(): EditorHandle | undefined;
  /** The document's effective indentation, sent to the format transformations. */
  indentation(): IndentConfig;
  /** Switches the language choice and the detected language to a whole-document run's output language. */
  setLanguage(id: string): void;
}

export const LOADER_GRACE_MS = 150;

/** Only the formatters take the indentation; every other id is sent without `params`. */
export function buildTransformationRequest(
  actionId: string,
  text: string,
  requestId: number,
  indentation: IndentConfig,
): TransformationRequest {
  const request: TransformationRequest = { actionId, text, requestId };
  if (actionId.endsWith('.format')) {
    request.params = { indentConfig: { indentMode: indentation.indentMode, indentSize: indentation.indentSize } };
  }
  return request;
}

export function showLevelToast(level: unknown, message: string): void {
  if (level === 'error') toast.error(message);
  else if (level === 'info') toast.info(message);
  else if (level === 'success') toast.success(message);
}

function withoutFinalLineBreak(doc: Text): Text {
  return doc.lines > 1 && doc.line(doc.lines).length === 0 ? doc.slice(0, doc.length - 1) : doc;
}

let requestCounter = 0;
let running = false;

/** True from the moment a run starts until it has finished: a second run is refused meanwhile. */
export const transformationRunning = () => running;

/**
 * Runs the transformation `id` on the selection, the whole document or (for the identifier generators) at
 * the cursor. True when a result was applied or a message shown.
 */
export async function runTransformation(id: string, host: TransformationHost): Promise<boolean> {
  const entry = findTransformation(id);
  if (!entry) {
    toast.error('Unknown transformation.');
    return false;
  }
  if (running || uiState.loader.visible || (uiState.fileType === 'csv' && uiState.csv.showTable)) return false;
  const handle = host.handle();
  const state = handle?.state;
  if (!handle || !state) {
    toast.error('No editor document is ready for transformations.');
    return false;
  }

  const range = state.selection.main;
  const insertMode = entry.applyMode === 'insert';
  const onSelection = !insertMode && entry.supportsSelection && !range.empty;
  const text = insertMode ? '' : onSelection ? state.sliceDoc(range.from, range.to) : state.doc.toString();
  const requestId = ++requestCounter;
  const request = buildTransformationRequest(entry.id, text, requestId, host.indentation());

  running = true;
  let cancelled = false;
  const assembler = new TextChunkAssembler();
  const channel = new Channel<TransformationEvent>((event) => {
    if (event?.type === 'progress') {
      uiState.loader.progress = Math.round((event.current / Math.max(event.total, 1)) * 100);
    } else if (event?.type === 'chunk') {
      assembler.handleChunk(event);
    }
  });
  setLoaderMessage(`${entry.title}…`, '', 0);
  // Quick runs never show the overlay.
  let showTimer: ReturnType<typeof setTimeout> | undefined = setTimeout(() => {
    showTimer = undefined;
    uiState.loader.visible = true;
  }, LOADER_GRACE_MS);
  const cancel = () => {
    cancelled = true;
    invokeCommand('cancel_transformation', { requestId }).catch(() => {});
  };
  uiState.loader.cancel = cancel;

  try {
    const answer = await invokeCommand<TransformationResponse>('execute_transformation', { request, onEvent: channel });
    if (answer.kind === 'show-message') {
      showLevelToast(answer.level, answer.message);
      handle.view?.focus();
      return true;
    }
    const chunks = await assembler.waitForChunks(answer.chunkCount);
    // A Cancel that reached the core before the run had registered could not stop it: the user asked for
    // the text as it was, so the result is dropped.
    if (cancelled) return false;
    // The document was switched while the run lasted: its result belongs to no open text.
    if (!handle.state || host.handle() !== handle) return false;
    let result = chunksToDocumentText(chunks);
    // Formatters end their output with a line break; put in place of a selection that had none, it would
    // add a blank line after the selection.
    if (onSelection && !/[\r\n]$/.test(text)) result = withoutFinalLineBreak(result);
    const current = handle.state.doc.length;
    const userEvent = `input.transform.${entry.id}`;
    if (insertMode || onSelection) {
      const from = Math.min(range.from, current);
      const to = Math.min(range.to, current);
      applyEditorChange(handle, { from, to, insert: result }, {
        userEvent,
        separateUndoStep: true,
        ...(insertMode ? { selection: { anchor: from + result.length } } : {}),
      });
    } else {
      if (entry.outputLanguage) host.setLanguage(entry.outputLanguage);
      applyEditorChange(handle, { from: 0, to: current, insert: result }, { userEvent, separateUndoStep: true });
    }
    if (answer.message) showLevelToast(answer.level ?? 'success', answer.message);
    return true;
  } catch (failure) {
    if (!cancelled) toast.error((failure == null ? '' : errorMessage(failure)) || 'Failed to run transformation.');
    return false;
  } finally {
    assembler.reset();
    channel.close();
    clearTimeout(showTimer);
    if (uiState.loader.cancel === cancel) uiState.loader.cancel = undefined;
    finishLoaderProgress();
    running = false;
  }
}
