// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';

const toasts = vi.hoisted(() => [] as { kind: string; message: string }[]);
vi.mock('$lib/toast', () => {
  const record = (kind: string) => (message: string) => void toasts.push({ kind, message });
  return { toast: Object.assign(record('plain'), { success: record('success'), error: record('error') }) };
});

const INFO = { appName: 'Tarnwick', appVersion: '0.4.0', updatePolicy: 'self-update' };
const AVAILABLE = {
  status: 'available',
  current_version: '0.4.0',
  version: '0.5.0',
  published_at: '2026-12-01',
  message: 'Tarnwick 0.5.0 is available.',
};
const UP_TO_DATE = { status: 'up-to-date', current_version: '0.4.0', message: 'Tarnwick is up to date.' };

/** A check answer the test releases by hand. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

async function load() {
  vi.resetModules();
  const update = await import('./update.svelte');
  const dialogs = await import('$lib/stores/dialogs.svelte');
  const settings = await import('$lib/stores/settings.svelte');
  const ui = await import('$lib/stores/ui-state.svelte');
  return { ...update, ...dialogs, ...settings, ...ui };
}

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  toasts.length = 0;
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('automatic checks', () => {
  it('discards an answer that arrives after the checks were turned off, and resets to idle', async () => {
    vi.useFakeTimers();
    const answer = deferred<unknown>();
    const core = fakeCore({ get_app_info: () => INFO, check_for_updates: () => answer.promise });
    const m = await load();
    await m.loadAppInfo();
    const stop = m.startAutomaticUpdateChecks();
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    expect(core.named('check_for_updates')).toHaveLength(1);
    expect(m.updateState.updateStatus).toBe('checking');

    m.preferences.automaticUpdateChecks = false;
    stop();
    answer.resolve(AVAILABLE);
    await vi.advanceTimersByTimeAsync(0);
    expect(m.updateState).toMatchObject({
      updateStatus: 'idle',
      updateMessage: m.INITIAL_UPDATE_MESSAGE,
      availableVersion: '',
      updateDiscoverySource: null,
    });
    expect(toasts).toEqual([]);
    expect(m.dialogState.active.type).toBe('none');
  });

  it('discards the answer of an older schedule after a restart', async () => {
    vi.useFakeTimers();
    const first = deferred<unknown>();
    let calls = 0;
    fakeCore({ get_app_info: () => INFO, check_for_updates: () => (++calls === 1 ? first.promise : UP_TO_DATE) });
    const m = await load();
    await m.loadAppInfo();
    const stopOld = m.startAutomaticUpdateChecks();
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    m.startAutomaticUpdateChecks();
    first.resolve(AVAILABLE);
    await vi.advanceTimersByTimeAsync(0);
    expect(m.updateState.updateStatus).toBe('idle');
    stopOld(); // an old stop no longer touches the newer schedule
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    expect(m.updateState.updateStatus).toBe('up-to-date');
  });

  it('checks no more once an update is available, and never toasts', async () => {
    vi.useFakeTimers();
    const core = fakeCore({ get_app_info: () => INFO, check_for_updates: () => AVAILABLE });
    const m = await load();
    await m.loadAppInfo();
    const stop = m.startAutomaticUpdateChecks();
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    expect(m.updateState).toMatchObject({ updateStatus: 'available', availableVersion: '0.5.0', updatePublishedAt: '2026-12-01' });
    await vi.advanceTimersByTimeAsync(3 * m.AUTOMATIC_CHECK_INTERVAL_MS);
    expect(core.named('check_for_updates')).toHaveLength(1);
    expect(toasts).toEqual([]);
    stop();
  });

  it('starts nothing while the policy is not self-update', async () => {
    vi.useFakeTimers();
    const core = fakeCore({ get_app_info: () => ({ ...INFO, updatePolicy: 'disabled' }) });
    const m = await load();
    await m.loadAppInfo();
    m.startAutomaticUpdateChecks();
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    expect(core.named('check_for_updates')).toHaveLength(0);
  });
});

describe('manual checks', () => {
  it('only opens the dialog while an automatic check runs', async () => {
    vi.useFakeTimers();
    const answer = deferred<unknown>();
    const core = fakeCore({ get_app_info: () => INFO, check_for_updates: () => answer.promise });
    const m = await load();
    await m.loadAppInfo();
    m.startAutomaticUpdateChecks();
    await vi.advanceTimersByTimeAsync(m.FIRST_AUTOMATIC_CHECK_MS);
    await m.checkForUpdates();
    expect(m.dialogState.active.type).toBe('about');
    expect(core.named('check_for_updates')).toHaveLength(1);
    answer.resolve(UP_TO_DATE);
    await vi.advanceTimersByTimeAsync(0);
    expect(m.updateState.updateStatus).toBe('up-to-date');
    expect(toasts).toEqual([]); // the automatic check that answered does not notify
  });

  it('reports its result, failures included, as toasts', async () => {
    const results: unknown[] = [UP_TO_DATE, AVAILABLE, { code: 'busy', message: 'Another update operation is already in progress.' }, {}];
    let i = 0;
    fakeCore({
      get_app_info: () => INFO,
      check_for_updates: () => {
        const r = results[i++];
        if (r === results[2] || r === results[3]) throw r;
        return r;
      },
    });
    const m = await load();
    for (let n = 0; n < results.length; n++) await m.checkForUpdates({ openDialog: false });
    expect(toasts).toEqual([
      { kind: 'success', message: 'Tarnwick is up to date.' },
      { kind: 'plain', message: 'Tarnwick 0.5.0 is available.' },
      { kind: 'error', message: 'Another update operation is already in progress.' },
      { kind: 'error', message: 'Failed to check for updates.' },
    ]);
    expect(m.updateState.updateStatus).toBe('error');
  });

  it('with the policy disabled runs no check and tells why', async () => {
    const core = fakeCore({ get_app_info: () => ({ ...INFO, updatePolicy: 'disabled' }) });
    const m = await load();
    await m.checkForUpdates();
    expect(core.named('check_for_updates')).toHaveLength(0);
    expect(toasts).toEqual([{ kind: 'plain', message: 'Updates are unavailable for this build.' }]);
    expect(m.updateState.updateStatus).toBe('disabled');
  });

  it('asks get_app_info again after a failure', async () => {
    let fail = true;
    const core = fakeCore({
      get_app_info: () => {
        if (fail) throw new Error('no info');
        return INFO;
      },
    });
    const m = await load();
    await expect(m.showAbout()).rejects.toBeDefined();
    expect(m.dialogState.active.type).toBe('none');
    fail = false;
    await m.showAbout();
    await m.showAbout();
    expect(core.named('get_app_info')).toHaveLength(2);
    expect(m.updateState.appVersion).toBe('0.4.0');
  });
});

describe('installing', () => {
  async function withUpdateAvailable(handlers: Record<string, (a: Record<string, unknown>) => unknown> = {}) {
    const core = fakeCore({ get_app_info: () => INFO, check_for_updates: () => AVAILABLE, ...handlers });
    const m = await load();
    await m.checkForUpdates({ openDialog: false, notify: false });
    m.closeDialog();
    return { core, m };
  }

  it('asks about a dirty local file first; cancel keeps the update available with the about dialog open', async () => {
    const { core, m } = await withUpdateAvailable();
    m.uiState.currentFileSource = 'local';
    m.uiState.isDirty = true;
    const install = m.installUpdate();
    await settle();
    const dialog = m.dialogState.active;
    expect(dialog.type).toBe('unsaved-changes');
    if (dialog.type === 'unsaved-changes') dialog.resolve('cancel');
    await install;
    expect(m.dialogState.active.type).toBe('about');
    expect(m.updateState.updateStatus).toBe('available');
    expect(core.named('install_available_update')).toHaveLength(0);
  });

  it('installs after discard and after a successful save, not after a failed save', async () => {
    const { core, m } = await withUpdateAvailable({
      install_available_update: () => ({ version: '0.5.0', message: 'Update installed.' }),
    });
    m.uiState.currentFileSource = 'local';
    m.uiState.isDirty = true;
    let saveWorks = false;
    m.uiState.requestSaveCurrentDocument = async () => saveWorks;

    for (const [answer, installs] of [['save', 0], ['discard', 1]] as const) {
      m.updateState.updateStatus = 'available';
      const install = m.installUpdate();
      await settle();
      const dialog = m.dialogState.active;
      if (dialog.type === 'unsaved-changes') dialog.resolve(answer);
      await install;
      expect(core.named('install_available_update')).toHaveLength(installs);
    }
    expect(m.updateState).toMatchObject({ updateStatus: 'installed', availableVersion: '0.5.0', updateMessage: 'Update installed.' });

    saveWorks = true;
    m.updateState.updateStatus = 'available';
    const install = m.installUpdate();
    await settle();
    const dialog = m.dialogState.active;
    if (dialog.type === 'unsaved-changes') dialog.resolve('save');
    await install;
    expect(core.named('install_available_update')).toHaveLength(2);
  });

  it('reports a failed install', async () => {
    const { m } = await withUpdateAvailable({
      install_available_update: () => {
        throw { code: 'download', message: 'Download failed.' };
      },
    });
    await m.installUpdate();
    expect(m.updateState).toMatchObject({ updateStatus: 'error', updateMessage: 'Download failed.' });
    expect(toasts.at(-1)).toEqual({ kind: 'error', message: 'Download failed.' });
  });
});
