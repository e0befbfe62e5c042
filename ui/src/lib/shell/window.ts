// The window operations of the framework, and the close flow every road to closing goes through.
import { commandMessage, invokeCommand } from '$lib/platform/bridge';
import { unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import { toast } from '$lib/toast';

export type WindowOperation = 'close' | 'minimize' | 'toggle_maximize' | 'drag_toggle_maximize' | 'is_maximized' | 'start_dragging';

export function windowCommand<T = void>(operation: WindowOperation): Promise<T> {
  return invokeCommand<T>(`plugin:window|${operation}`);
}

// The window manager takes the pointer only once a press starts to move, as native title bars do:
// handed over at the press, it would swallow the second click of a double click.
export const DRAG_THRESHOLD_PX = 3;

/** A press on the title bar's drag region: a double click toggles maximise, a press that moves drags
 *  the window. Answers how to stop watching a press that has not moved yet. */
export function dragRegionPress(event: MouseEvent, target: Window = window): (() => void) | undefined {
  if (event.button !== 0) return undefined;
  if (event.detail === 2) {
    void windowCommand('drag_toggle_maximize');
    return undefined;
  }
  if (event.detail !== 1) return undefined;
  const { screenX, screenY } = event;
  const move = (e: MouseEvent) => {
    if ((e.buttons & 1) === 0) return stop();
    if (Math.abs(e.screenX - screenX) < DRAG_THRESHOLD_PX && Math.abs(e.screenY - screenY) < DRAG_THRESHOLD_PX) return;
    stop();
    void windowCommand('start_dragging');
  };
  const stop = () => {
    target.removeEventListener('mousemove', move);
    target.removeEventListener('mouseup', stop);
    target.removeEventListener('blur', stop);
  };
  target.addEventListener('mousemove', move);
  target.addEventListener('mouseup', stop);
  target.addEventListener('blur', stop);
  return stop;
}

export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
export const RESIZED_EVENT = 'window://resized';

/** The close request of the core names the input marker queued behind the keys the window had then. */
export interface CloseRequest {
  inputMark?: number;
}

declare global {
  interface Window {
    __TARNWICK_INPUT_MARKS__?: number;
  }
}

/** How long a close waits for keys still on their way to the page (a busy page takes them late). */
export const INPUT_MARK_TIMEOUT_MS = 2000;

const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/**
 * Resolves once the page has taken every key that reached the window before the close request: the
 * marker comes out of the key queue after all of them. One more task lets the last key's text reach
 * the bound value and its edit notification go out before the flush reads the text.
 */
export async function awaitPendingInput(mark: number | undefined, timeoutMs = INPUT_MARK_TIMEOUT_MS): Promise<void> {
  if (typeof mark === 'number' && mark > 0) {
    const end = Date.now() + timeoutMs;
    while ((window.__TARNWICK_INPUT_MARKS__ ?? mark) < mark && Date.now() < end) {
      await new Promise((resolve) => setTimeout(resolve, 5));
    }
  }
  await nextTask();
}

let closing = false;

/** Guards unsaved local edits, then lets the core flush and close; the window stays when either says no. */
export async function runCloseFlow(request: CloseRequest | null = null): Promise<void> {
  // A second request while the first one asks or flushes would stack dialogs.
  if (closing) return;
  closing = true;
  try {
    await awaitPendingInput(request?.inputMark);
    if (!(await unsavedChangesGuard())) return;
    try {
      await invokeCommand('prepare_close');
    } catch (error) {
      console.error('Close: prepare_close failed:', error);
      toast.error(commandMessage(error) || 'Could not save this vellum. The window was kept open.');
    }
  } finally {
    closing = false;
  }
}
