// Text from the CSV table flowing back into the editor, and turning the table on and off.
import { invokeCommand, errorMessage } from '$lib/platform/bridge';
import {
  uiState,
  startLoaderProgress,
  stopLoaderProgress,
  finishLoaderProgress,
  hideLoader,
} from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { Text } from '@codemirror/state';
import { applyEditorChange, createEditorState, replaceEditorText, type EditorHandle } from './handle';

/** The table's text after one of its edits: a change of the text before it, or (when the core could not
 *  tell that the editor holds that text) the whole text. */
export type TableUpdate = { userEvent: string; version: number } & (
  | { change: { from: number; to: number; insert: string }; text?: undefined }
  | { text: string; change?: undefined }
);

interface IdleDeadline {
  timeRemaining(): number;
}

export interface IdleScheduler {
  request(callback: (deadline: IdleDeadline) => void): () => void;
}

const noDeadline: IdleDeadline = { timeRemaining: () => Infinity };

/** The web view's idle callback where it offers one, else a zero-delay timer. */
export const pageIdleScheduler: IdleScheduler = {
  request(callback) {
    if (typeof requestIdleCallback === 'function') {
      const id = requestIdleCallback(callback);
      return () => cancelIdleCallback(id);
    }
    const id = setTimeout(() => callback(noDeadline), 0);
    return () => clearTimeout(id);
  },
};

const yieldToPage = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

export function csvMirrorQueue(options: {
  handle: () => EditorHandle;
  language: () => string;
  scheduler?: IdleScheduler;
}) {
  const { handle, language, scheduler = pageIdleScheduler } = options;
  let queue: TableUpdate[] = [];
  let cancelScheduled: (() => void) | undefined;
  // The document the queue last left in the editor: a change applies to it as it stands. Documents are
  // immutable, so one that is not this one was changed by someone else since.
  let base: Text | undefined;

  function cancel(): void {
    cancelScheduled?.();
    cancelScheduled = undefined;
  }

  function apply(update: TableUpdate): void {
    const h = handle();
    const options = { userEvent: update.userEvent, focus: false, separateUndoStep: true };
    if (update.change) {
      const { from, to, insert } = update.change;
      if (!base || to > base.length || from > to) return;  // not the text it was made for: the flush mends it
      if (h.state && h.state.doc === base) applyEditorChange(h, update.change, options);
      else {
        // The editor changed meanwhile: as with a whole text, the table's text wins.
        const next = base.replace(from, to, Text.of(insert.split(/\r\n?|\n/))).toString();
        if (!h.state) createEditorState(h, next, language());
        else replaceEditorText(h, next, options);
      }
    } else if (!h.state) createEditorState(h, update.text, language());
    else replaceEditorText(h, update.text, options);
    base = h.state?.doc;
  }

  function schedule(): void {
    if (cancelScheduled) return;
    cancelScheduled = scheduler.request((deadline) => {
      cancelScheduled = undefined;
      // Typing in the table stays smooth: at most two updates per idle period.
      for (let applied = 0; queue.length > 0 && applied < 2 && deadline.timeRemaining() >= 4; applied++) {
        apply(queue.shift()!);
      }
      if (queue.length > 0) schedule();
    });
  }

  return {
    /** The table replaced its whole text. */
    reset(text: string): void {
      cancel();
      queue = [];
      const h = handle();
      if (!h.state) createEditorState(h, text, language());
      else if (h.state.doc.toString() !== text) {
        replaceEditorText(h, text, { userEvent: 'table.mirror.reset', focus: false, addToHistory: false });
      }
      base = h.state?.doc;
    },
    update(update: TableUpdate): void {
      queue.push(update);
      schedule();
    },
    /** Applies everything queued now, yielding to the page after every 8 updates. */
    async drain(): Promise<void> {
      cancel();
      let applied = 0;
      while (queue.length > 0) {
        apply(queue.shift()!);
        if (++applied % 8 === 0 && queue.length > 0) await yieldToPage();
      }
    },
    clear(): void {
      cancel();
      queue = [];
      base = undefined;
    },
    get pending(): number {
      return queue.length;
    },
  };
}

export type CsvMirrorQueue = ReturnType<typeof csvMirrorQueue>;

export interface CsvTableHandle {
  flushToTextHistory(): Promise<{ text: string; version: number }>;
  waitForPendingActions(): Promise<void>;
}

/** The switch between the CSV table and the plain text, installed as the UI state's `csv.requestShowTable`. */
export function csvTableSwitch(options: {
  handle: () => EditorHandle;
  language: () => string;
  table: () => CsvTableHandle | undefined;
  liveMirror: () => boolean;
  queue: CsvMirrorQueue;
  /** The editor's text of this moment. */
  text: () => string;
}) {
  return async function requestShowTable(show: boolean): Promise<void> {
    if (show === uiState.csv.showTable) return;
    invokeCommand('autosave_set_csv_mode', { active: show }).catch(() => {});
    if (show) {
      uiState.csv.showTable = true;
      return;
    }
    const table = options.table();
    if (options.language() !== 'csv' || !table) {
      uiState.csv.showTable = false;
      return;
    }
    startLoaderProgress('Preparing CSV text…', '', {
      ceiling: 92,
      factor: 0.05,
      minStep: 0.2,
      interval: 80,
      startAt: 8,
      graceMs: 0,
    });
    try {
      await table.waitForPendingActions();
      const live = options.liveMirror();
      if (live) await options.queue.drain();
      else options.queue.clear();
      const before = options.text();
      const { text } = await table.flushToTextHistory();
      const h = options.handle();
      if (!h.state) createEditorState(h, live ? text : before, options.language());
      if (h.state!.doc.toString() !== text) {
        replaceEditorText(
          h,
          text,
          live ? { userEvent: 'table.mirror.flush', addToHistory: false, focus: false } : { userEvent: 'flush.table', focus: false },
        );
      }
      finishLoaderProgress('CSV text ready', '', 120, () => {
        uiState.csv.showTable = false;
      });
    } catch (e) {
      stopLoaderProgress();
      hideLoader();
      toast.error(errorMessage(e) || 'Failed to prepare CSV text.');
    }
  };
}
