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

describe('the drag region', () => {
  const mouse = (type: string, init: MouseEventInit & { detail?: number }) => new MouseEvent(type, init);
  const commands = (core: ReturnType<typeof fakeCore>) =>
    core.calls.map((c) => c.command).filter((c) => c.startsWith('plugin:window|'));

  it.each([
    ['a click moves nothing', [['down', 1, 0, 0], ['move', 0, 1, 1, 1], ['up', 1, 1, 1]], []],
    ['a double click toggles maximise and never starts a move', [['down', 1, 0, 0], ['up', 1, 0, 0], ['down', 2, 0, 0], ['up', 2, 0, 0]],
      ['plugin:window|drag_toggle_maximize']],
    ['a press that moves past the threshold drags once', [['down', 1, 0, 0], ['move', 0, 2, 0, 1], ['move', 0, 3, 0, 1], ['move', 0, 9, 9, 1]],
      ['plugin:window|start_dragging']],
    ['a move after the button went up outside the page drags nothing', [['down', 1, 0, 0], ['move', 0, 20, 0, 0], ['move', 0, 30, 0, 1]], []],
    ['another button does nothing', [['down-right', 1, 0, 0], ['move', 0, 20, 0, 2]], []],
  ])('%s', async (_name, steps, expected) => {
    const core = fakeCore({ 'plugin:window|start_dragging': () => null, 'plugin:window|drag_toggle_maximize': () => null });
    const { dragRegionPress } = await load();
    for (const [kind, detail, x, y, buttons] of steps as [string, number, number, number, number?][]) {
      if (kind === 'down' || kind === 'down-right') {
        dragRegionPress(mouse('mousedown', { button: kind === 'down' ? 0 : 2, detail, screenX: x, screenY: y }));
      } else {
        window.dispatchEvent(mouse(kind === 'up' ? 'mouseup' : 'mousemove', { detail, screenX: x, screenY: y, buttons }));
      }
    }
    await settle();
    expect(commands(core)).toEqual(expected);
  });
});
