// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { undoDepth } from '@codemirror/commands';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';
import { applyEditorChange, createEditorHandle, createEditorState, editorText, type EditorHandle } from './handle';
import { csvMirrorQueue, csvTableSwitch, type IdleScheduler } from './csv-table';

// An idle scheduler the test runs by hand, with a chosen time left in each period.
function manualIdle() {
  const waiting: Array<(d: { timeRemaining(): number }) => void> = [];
  const scheduler: IdleScheduler = {
    request(callback) {
      waiting.push(callback);
      return () => waiting.splice(waiting.indexOf(callback), 1);
    },
  };
  return {
    scheduler,
    get waiting() {
      return waiting.length;
    },
    run(timeLeft = 50) {
      waiting.shift()?.({ timeRemaining: () => timeLeft });
    },
  };
}

let handle: EditorHandle;
const text = () => handle.state?.doc.toString();

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  handle = createEditorHandle();
});

afterEach(() => vi.unstubAllGlobals());

describe('csvMirrorQueue', () => {
  it('applies queued updates in order, at most two per idle period, each its own undo step', () => {
    const idle = manualIdle();
    createEditorState(handle, 'a,b\n', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: idle.scheduler });
    for (const [i, t] of ['a,b\n1,2\n', 'a,b\n1,3\n', 'a,b\n1,4\n'].entries()) queue.update({ text: t, userEvent: 'table.edit', version: i });
    expect(idle.waiting).toBe(1);
    idle.run();
    expect(text()).toBe('a,b\n1,3\n');
    expect(queue.pending).toBe(1);
    idle.run();
    expect(text()).toBe('a,b\n1,4\n');
    expect(undoDepth(handle.state!)).toBe(3);
    expect(idle.waiting).toBe(0);
  });

  it('stops early when less than 4 ms of the idle period remain', () => {
    const idle = manualIdle();
    createEditorState(handle, '', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: idle.scheduler });
    queue.update({ text: 'x', userEvent: 'table.edit', version: 1 });
    idle.run(3);
    expect(text()).toBe('');
    idle.run(10);
    expect(text()).toBe('x');
  });

  it('a reset drops what is queued and replaces the text outside the undo history', () => {
    const idle = manualIdle();
    createEditorState(handle, 'old\n', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: idle.scheduler });
    queue.update({ text: 'stale\n', userEvent: 'table.edit', version: 1 });
    queue.reset('fresh\n');
    expect(idle.waiting).toBe(0);
    expect(text()).toBe('fresh\n');
    expect(undoDepth(handle.state!)).toBe(0);
  });

  it('a reset or an update without a state creates it with the table’s text', async () => {
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: manualIdle().scheduler });
    queue.update({ text: 'h\n1\n', userEvent: 'table.edit', version: 1 });
    await queue.drain();
    expect(text()).toBe('h\n1\n');
  });

  it('counts each applied update as an edit while no editor view is mounted', async () => {
    createEditorState(handle, 'a\n', 'csv');
    let edits = 0;
    handle.onEdit = () => void edits++;
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: manualIdle().scheduler });
    queue.update({ text: 'a\n1', userEvent: 'input.table', version: 2 });
    queue.update({ text: 'a\n2', userEvent: 'undo.table', version: 3 });
    await queue.drain();
    expect(edits).toBe(2);
    expect(editorText(handle)).toBe('a\n2');
  });

  it('applies a change of the table at the editor’s positions, without reading its text', async () => {
    // Positions as the core sends them: UTF-16 units, a CR LF one line break.
    const cases = [
      { start: 'é,€\nü,2', change: { from: 6, to: 7, insert: '3' }, end: 'é,€\nü,3' },
      { start: '😀,𝄞\n1,2', change: { from: 8, to: 9, insert: 'x' }, end: '😀,𝄞\n1,x' },
      { start: 'a,b\r\n1,2\r\n', change: { from: 3, to: 8, insert: '\n1,x\n' }, end: 'a,b\n1,x\n' },
      { start: 'h\n1\n', change: { from: 2, to: 3, insert: '"x\r\ny"' }, end: 'h\n"x\ny"\n' },
      { start: 'a\n1\n', change: { from: 3, to: 4, insert: '' }, end: 'a\n1' },
      { start: 'a\n1', change: { from: 3, to: 3, insert: '\n' }, end: 'a\n1\n' },
    ];
    for (const c of cases) {
      handle = createEditorHandle();
      createEditorState(handle, c.start, 'csv');
      const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: manualIdle().scheduler });
      queue.reset(editorText(handle));
      const toString = vi.spyOn(handle.state!.doc, 'toString');
      queue.update({ change: c.change, userEvent: 'input.table', version: 2 });
      await queue.drain();
      expect(toString).not.toHaveBeenCalled();
      expect(text()).toBe(c.end);
    }
  });

  it('puts the table’s text in place when the editor changed since the queue last wrote to it', async () => {
    createEditorState(handle, 'a,b\n1,2', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: manualIdle().scheduler });
    queue.reset('a,b\n1,2');
    queue.update({ change: { from: 6, to: 7, insert: '3' }, userEvent: 'input.table', version: 2 });
    applyEditorChange(handle, { from: 0, insert: 'zz' }, { focus: false });
    queue.update({ change: { from: 4, to: 5, insert: '4' }, userEvent: 'input.table', version: 3 });
    await queue.drain();
    expect(text()).toBe('a,b\n4,3');
    expect(undoDepth(handle.state!)).toBe(3);
  });

  it('drains everything at once', async () => {
    const idle = manualIdle();
    createEditorState(handle, '', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: idle.scheduler });
    for (let i = 1; i <= 20; i++) queue.update({ text: `v${i}`, userEvent: 'table.edit', version: i });
    await queue.drain();
    expect(text()).toBe('v20');
    expect(queue.pending).toBe(0);
    expect(idle.waiting).toBe(0);
  });
});

describe('turning the CSV table off', () => {
  function setup(live: boolean, flushed: Promise<{ text: string; version: number }>) {
    createEditorState(handle, 'a\n1\n', 'csv');
    const queue = csvMirrorQueue({ handle: () => handle, language: () => 'csv', scheduler: manualIdle().scheduler });
    const table = { waitForPendingActions: vi.fn(async () => {}), flushToTextHistory: vi.fn(() => flushed) };
    const toggle = csvTableSwitch({
      handle: () => handle,
      language: () => 'csv',
      table: () => table,
      liveMirror: () => live,
      queue,
      text: () => handle.state!.doc.toString(),
    });
    return { toggle, queue };
  }

  beforeEach(() => {
    uiState.csv.showTable = true;
    toast.dismiss();
  });

  it('puts the table’s text into the editor as one undoable change without live mirroring', async () => {
    const core = fakeCore();
    const { toggle } = setup(false, Promise.resolve({ text: 'a\n2\n', version: 3 }));
    await toggle(false);
    expect(core.named('autosave_set_csv_mode')).toEqual([{ active: false }]);
    expect(text()).toBe('a\n2\n');
    expect(undoDepth(handle.state!)).toBe(1);
    expect(uiState.csv.showTable).toBe(false);
  });

  it('with live mirroring drains the queue and keeps the flush out of the undo history', async () => {
    fakeCore();
    const { toggle, queue } = setup(true, Promise.resolve({ text: 'a\n3\n', version: 4 }));
    queue.update({ text: 'a\n2\n', userEvent: 'table.edit', version: 3 });
    await toggle(false);
    expect(text()).toBe('a\n3\n');
    expect(undoDepth(handle.state!)).toBe(1);
  });

  it('keeps the table and shows the failure when the flush fails', async () => {
    fakeCore();
    const { toggle } = setup(false, Promise.reject(new Error('No active CSV session for this window.')));
    await toggle(false);
    await settle();
    expect(uiState.csv.showTable).toBe(true);
    expect(uiState.loader.visible).toBe(false);
    expect(toast.getActiveToasts().at(-1)?.componentProps?.message).toBe('No active CSV session for this window.');
  });

  it('does nothing when asked for the state it is in', async () => {
    const core = fakeCore();
    const { toggle } = setup(false, Promise.resolve({ text: '', version: 0 }));
    await toggle(true);
    expect(core.calls).toEqual([]);
  });
});
