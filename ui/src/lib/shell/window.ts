// The window operations of the framework, and the close flow every road to closing goes through.
import { invokeCommand } from '$lib/platform/bridge';
import { unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import { toast } from '$lib/toast';

export type WindowOperation = 'close' | 'minimize' | 'toggle_maximize' | 'drag_toggle_maximize' | 'is_maximized' | 'start_dragging';

export function windowCommand<T = void>(operation: WindowOperation): Promise<T> {
  return invokeCommand<T>(`plugin:window|${operation}`);
}

export const CLOSE_REQUESTED_EVENT = 'window://close-requested';
export const RESIZED_EVENT = 'window://resized';

let closing = false;

/** Guards unsaved local edits, then lets the core flush and close; the window stays when either says no. */
export async function runCloseFlow(): Promise<void> {
  // A second request while the first one asks or flushes would stack dialogs.
  if (closing) return;
  closing = true;
  try {
    if (!(await unsavedChangesGuard())) return;
    try {
      await invokeCommand('prepare_close');
    } catch (error) {
      console.error('Close: prepare_close failed:', error);
      toast.error(typeof error === 'string' && error ? error : 'Could not save this vellum. The window was kept open.');
    }
  } finally {
    closing = false;
  }
}
