// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorState, EditorSelection } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';
import { fakeCore, settle } from '$lib/testing/fake-core';
import * as ui from './ui-state.svelte';
import { uiState } from './ui-state.svelte';
import { dialogState, closeDialog, unsavedChangesGuard } from './dialogs.svelte';
import { sidebarBridge, setPendingOpenFile, clearPendingOpenFile, notifyLibraryMutation } from './sidebar-bridge.svelte';
import { toast } from '$lib/toast';

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('font size and word wrap', () => {
  it.each([
    ['increase at 24', 24, ui.increaseFontSize, 24],
    ['decrease at 10', 10, ui.decreaseFontSize, 10],
    ['increase at 14', 14, ui.increaseFontSize, 15],
    ['reset', 20, ui.resetFontSize, 14],
  ])('%s stores the clamped size and still writes it', async (_, start, action, size) => {
    uiState.fontSize = start;
    const core = fakeCore();
    action();
    expect(uiState.fontSize).toBe(size);
    await settle();
    expect(core.named('set_app_setting')).toEqual([{ key: 'font_size', value: String(size) }]);
  });

  it('word wrap writes "true" and "false"', async () => {
    const core = fakeCore();
    ui.setWordWrap(true);
    ui.setWordWrap(false);
    await settle();
    expect(core.named('set_app_setting').map((a) => a.value)).toEqual(['true', 'false']);
  });
});

describe('popups', () => {
  function controller() {
    return { open: vi.fn(), close: vi.fn() };
  }

  it('keeps at most one popup open: opening another closes the first', () => {
    const language = controller();
    const encoding = controller();
    const offLanguage = ui.registerPopup('language-picker', language);
    const offEncoding = ui.registerPopup('encoding-picker', encoding);
    expect(ui.openLanguagePicker()).toBe(true);
    expect(uiState.popup.active).toBe('language-picker');
    expect(ui.openEncodingPicker()).toBe(true);
    expect(language.close).toHaveBeenCalledOnce();
    expect(encoding.open).toHaveBeenCalledWith({ id: 'encoding-picker' });
    expect(uiState.popup.active).toBe('encoding-picker');
    ui.closePopup();
    expect(uiState.popup.active).toBeUndefined();
    expect(encoding.close).toHaveBeenCalledOnce();
    offLanguage();
    offEncoding();
  });

  it('answers false for a popup that is not mounted', () => {
    expect(ui.openEolPicker()).toBe(false);
    expect(uiState.popup.active).toBeUndefined();
  });

  it('an unregister removes only its own controller and clears the popup it had open', () => {
    const first = controller();
    const second = controller();
    const offFirst = ui.registerPopup('go-to-line', first);
    const offSecond = ui.registerPopup('go-to-line', second);
    offFirst();
    expect(ui.openPopup({ id: 'go-to-line' })).toBe(true);
    expect(second.open).toHaveBeenCalled();
    offSecond();
    expect(uiState.popup.active).toBeUndefined();
    expect(ui.openPopup({ id: 'go-to-line' })).toBe(false);
  });

  it('setPopupOpen closes only the popup that is active', () => {
    ui.setPopupOpen('transformations', true);
    ui.setPopupOpen('language-picker', false);
    expect(uiState.popup.active).toBe('transformations');
    ui.setPopupOpen('transformations', false);
    expect(uiState.popup.active).toBeUndefined();
  });

  it('find seeds its text from the selection, an empty selection clears it, no seeding keeps it', () => {
    const find = controller();
    const off = ui.registerPopup('find-replace', find);
    const state = (from: number, to: number) =>
      EditorState.create({ doc: 'alpha beta', selection: EditorSelection.single(from, to) });
    uiState.activeView = { state: state(6, 10) } as unknown as EditorView;
    expect(ui.openFindReplace(true)).toBe(true);
    expect(uiState.findReplace.findText).toBe('beta');
    expect(find.open).toHaveBeenLastCalledWith({ id: 'find-replace', replaceMode: true });
    uiState.activeView = { state: state(3, 3) } as unknown as EditorView;
    ui.openFindReplace(false, false);
    expect(uiState.findReplace.findText).toBe('beta');
    ui.openFindReplace(false);
    expect(uiState.findReplace.findText).toBe('');
    // With the panel shown, an empty selection keeps the typed term and a selection still replaces it.
    uiState.findReplace.visible = true;
    uiState.findReplace.findText = 'typed';
    ui.openFindReplace(true);
    expect(uiState.findReplace.findText).toBe('typed');
    uiState.activeView = { state: state(0, 5) } as unknown as EditorView;
    ui.openFindReplace(true);
    expect(uiState.findReplace.findText).toBe('alpha');
    uiState.findReplace.visible = false;
    uiState.activeView = undefined;
    off();
    ui.closePopup();
  });

  it('find, go to line and the transformations refuse while the CSV table is shown', () => {
    const off = [ui.registerPopup('find-replace', controller()), ui.registerPopup('transformations', controller())];
    uiState.goToLine.requestOpen = () => true;
    uiState.csv.showTable = true;
    expect([ui.openFindReplace(false), ui.openGoToLine(), ui.openTransformations()]).toEqual([false, false, false]);
    uiState.csv.showTable = false;
    expect([ui.openGoToLine(), ui.openTransformations()]).toEqual([true, true]);
    uiState.goToLine.requestOpen = undefined;
    expect(ui.openGoToLine()).toBe(false);
    off.forEach((f) => f());
    ui.closePopup();
  });
});

describe('loader', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    ui.hideLoader();
  });

  it('work that ends within the grace period never shows the overlay', () => {
    ui.startLoaderProgress('Opening file…');
    vi.advanceTimersByTime(100);
    const then = vi.fn();
    ui.finishLoaderProgress('Done', '', 100, then);
    expect(then).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(1000);
    expect(uiState.loader).toEqual({ visible: false, message: '', subMessage: '', progress: -1 });
  });

  it('longer work shows after 150 ms, approaches the ceiling without reaching it, then shows "Done" briefly', () => {
    ui.startLoaderProgress('Saving…', 'big.txt');
    vi.advanceTimersByTime(149);
    expect(uiState.loader.visible).toBe(false);
    vi.advanceTimersByTime(1);
    expect(uiState.loader.visible).toBe(true);
    let last = uiState.loader.progress;
    for (let t = 0; t < 2000; t += 80) {
      vi.advanceTimersByTime(80);
      expect(uiState.loader.progress).toBeGreaterThanOrEqual(last);
      last = uiState.loader.progress;
    }
    vi.advanceTimersByTime(60_000);
    expect(uiState.loader.progress).toBeLessThan(90);
    expect(uiState.loader.progress).toBeGreaterThan(89.8);
    const then = vi.fn();
    ui.finishLoaderProgress(undefined, undefined, undefined, then);
    expect(uiState.loader).toMatchObject({ visible: true, message: 'Done', progress: 100 });
    vi.advanceTimersByTime(99);
    expect(then).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(then).toHaveBeenCalledOnce();
    expect(uiState.loader.visible).toBe(false);
  });

  it('grows by the minimum step near the start and honours its options', () => {
    ui.startLoaderProgress('Preparing CSV text…', '', { ceiling: 92, factor: 0.05, minStep: 0.2, interval: 80, startAt: 8, graceMs: 0 });
    expect(uiState.loader.progress).toBe(8);
    vi.advanceTimersByTime(0);
    expect(uiState.loader.visible).toBe(true);
    vi.advanceTimersByTime(80);
    expect(uiState.loader.progress).toBeCloseTo(8 + (92 - 8) * 0.05);
    ui.stopLoaderProgress();
    const frozen = uiState.loader.progress;
    vi.advanceTimersByTime(1000);
    expect(uiState.loader.progress).toBe(frozen);
    expect(uiState.loader.visible).toBe(true);
  });
});

describe('unsaved-changes guard', () => {
  beforeEach(() => {
    closeDialog();
    Object.assign(uiState, { saveInProgress: false, isDirty: false, currentFileSource: 'vellums', requestSaveCurrentDocument: undefined, leavingCurrentDocument: undefined });
  });

  it.each([
    ['an untitled document', 'vellums', true],
    ['a dirty vellum', 'vellums', true],
    ['a clean local file', 'local', false],
  ] as const)('lets the caller go at once for %s', async (_, source, dirty) => {
    Object.assign(uiState, { currentFileSource: source, isDirty: dirty });
    const leaving = vi.fn();
    uiState.leavingCurrentDocument = leaving;
    expect(await unsavedChangesGuard()).toBe(true);
    expect(dialogState.active.type).toBe('none');
    expect(leaving.mock.calls).toEqual([[false]]);
  });

  // `left`: what the page hears of the leave (whether the file was saved), nothing when the caller stays.
  it.each([
    ['cancel', undefined, false, 0, []],
    ['discard', undefined, true, 0, [false]],
    ['save', true, true, 1, [true]],
    ['save', false, false, 1, []],
  ] as const)('for a dirty local file asks; %s with a save that gives %s answers %s', async (answer, saved, result, saves, left) => {
    Object.assign(uiState, { currentFileSource: 'local', isDirty: true });
    const save = vi.fn(async () => saved ?? true);
    uiState.requestSaveCurrentDocument = save;
    const leaving = vi.fn();
    uiState.leavingCurrentDocument = leaving;
    const pending = unsavedChangesGuard();
    await settle();
    const active = dialogState.active;
    expect(active.type).toBe('unsaved-changes');
    if (active.type === 'unsaved-changes') active.resolve(answer);
    expect(dialogState.active.type).toBe('none');
    expect(await pending).toBe(result);
    expect(save).toHaveBeenCalledTimes(saves);
    expect(leaving.mock.calls).toEqual(left.map((s) => [s]));
  });

  it('never stacks a second dialog: a second caller answers false at once', async () => {
    Object.assign(uiState, { currentFileSource: 'local', isDirty: true });
    const first = unsavedChangesGuard();
    await settle();
    expect(await unsavedChangesGuard()).toBe(false);
    const active = dialogState.active;
    if (active.type === 'unsaved-changes') active.resolve('discard');
    expect(await first).toBe(true);
  });

  it('uses the caller’s own test of unsaved edits when given', async () => {
    Object.assign(uiState, { currentFileSource: 'local', isDirty: true });
    expect(await unsavedChangesGuard({ hasUnsavedLocalChanges: () => false })).toBe(true);
  });

  it('waits for a running save first and stays when it fails or nobody can save', async () => {
    uiState.saveInProgress = true;
    expect(await unsavedChangesGuard()).toBe(false);
    uiState.requestSaveCurrentDocument = async () => {
      throw new Error('disk full');
    };
    expect(await unsavedChangesGuard()).toBe(false);
    uiState.requestSaveCurrentDocument = async () => true;
    expect(await unsavedChangesGuard()).toBe(true);
  });
});

describe('sidebar link', () => {
  it('clears a pending open only for its own request', () => {
    setPendingOpenFile({ path: '/a', source: 'local', requestId: 2, revealInRecentList: false });
    clearPendingOpenFile(1);
    expect(sidebarBridge.pendingOpenFile?.requestId).toBe(2);
    clearPendingOpenFile(2);
    expect(sidebarBridge.pendingOpenFile).toBeUndefined();
    setPendingOpenFile({ path: '/b', source: 'vellums', requestId: 3, revealInRecentList: true });
    clearPendingOpenFile();
    expect(sidebarBridge.pendingOpenFile).toBeUndefined();
  });

  it('passes mutations on only when the sidebar listens', () => {
    notifyLibraryMutation({ kind: 'sync' });
    const handle = vi.fn();
    sidebarBridge.handleLibraryMutation = handle;
    notifyLibraryMutation({ kind: 'removed', path: '/a' });
    expect(handle).toHaveBeenCalledWith({ kind: 'removed', path: '/a' });
    sidebarBridge.handleLibraryMutation = undefined;
  });
});

describe('toasts', () => {
  it('numbers text toasts and replaces a toast shown again with the same id', () => {
    toast.dismiss();
    const first = toast('Saved');
    const second = toast.error('Failed to save file.');
    expect(first).toMatch(/^t-\d+$/);
    expect(Number(String(second).slice(2))).toBe(Number(String(first).slice(2)) + 1);
    toast.info('Copying…', { id: 'copy' });
    toast.success('Copied', { id: 'copy' });
    const copies = toast.getActiveToasts().filter((t) => t.id === 'copy');
    expect(copies).toHaveLength(1);
    expect(copies[0].type).toBe('success');
    expect(copies[0].componentProps).toEqual({ message: 'Copied', id: 'copy' });
  });
});
