// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';

const toasts = vi.hoisted(() => [] as string[]);
vi.mock('$lib/toast', () => ({ toast: Object.assign(() => {}, { error: (m: string) => void toasts.push(m) }) }));

async function load() {
  vi.resetModules();
  return { ...(await import('./window')), ...(await import('$lib/stores/dialogs.svelte')), ...(await import('$lib/stores/ui-state.svelte')) };
}

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toasts.length = 0;
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('close flow', () => {
  it.each([
    ['Could not flush the vellum: disk full', 'Could not flush the vellum: disk full'],
    [{ code: 'x' }, 'Could not save this vellum. The window was kept open.'],
  ])('a failing prepare_close (%j) shows its message and keeps the window', async (failure, message) => {
    const core = fakeCore({
      prepare_close: () => {
        throw failure;
      },
    });
    const m = await load();
    await m.runCloseFlow();
    expect(core.named('prepare_close')).toHaveLength(1);
    expect(toasts).toEqual([message]);
    const logged = typeof failure === 'string' ? expect.objectContaining({ message: failure }) : failure;
    expect(console.error).toHaveBeenCalledWith('Close: prepare_close failed:', logged);
    // the flow can run again afterwards
    await m.runCloseFlow();
    expect(core.named('prepare_close')).toHaveLength(2);
  });

  it('asks about a dirty local file once; cancel calls no close command, discard closes', async () => {
    const core = fakeCore();
    const m = await load();
    m.uiState.currentFileSource = 'local';
    m.uiState.isDirty = true;
    for (const [answer, closes] of [['cancel', 0], ['discard', 1]] as const) {
      const flow = m.runCloseFlow();
      await settle();
      const repeated = m.runCloseFlow(); // a second request while the dialog is open changes nothing
      const dialog = m.dialogState.active;
      expect(dialog.type).toBe('unsaved-changes');
      if (dialog.type === 'unsaved-changes') dialog.resolve(answer);
      await Promise.all([flow, repeated]);
      expect(core.named('prepare_close')).toHaveLength(closes);
    }
  });

  it('closes a vellum without asking', async () => {
    const core = fakeCore();
    const m = await load();
    m.uiState.currentFileSource = 'vellums';
    m.uiState.isDirty = true;
    await m.runCloseFlow();
    expect(m.dialogState.active.type).toBe('none');
    expect(core.named('prepare_close')).toHaveLength(1);
  });

  it('reads the text only after the page has seen the input marker the close request names', async () => {
    const core = fakeCore();
    const m = await load();
    m.uiState.currentFileSource = 'vellums';
    let seen = 2;
    Object.defineProperty(window, '__TARNWICK_INPUT_MARKS__', { get: () => seen, configurable: true });
    try {
      const flow = m.runCloseFlow({ inputMark: 3 });
      await new Promise((resolve) => setTimeout(resolve, 40));
      expect(core.named('prepare_close')).toHaveLength(0); // keys still on their way
      seen = 3;
      await flow;
      expect(core.named('prepare_close')).toHaveLength(1);

      // A marker that never comes (the page lost it) holds the close only for the limit.
      const started = Date.now();
      await m.awaitPendingInput(9, 60);
      expect(Date.now() - started).toBeGreaterThanOrEqual(55);
    } finally {
      delete (window as { __TARNWICK_INPUT_MARKS__?: number }).__TARNWICK_INPUT_MARKS__;
    }
  });
});
