// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';

function systemPreference(dark: boolean) {
  vi.stubGlobal('matchMedia', (query: string) => ({ matches: dark && query === '(prefers-color-scheme: dark)' }));
}

async function load() {
  vi.resetModules();
  return import('./settings.svelte');
}

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  window.localStorage.clear();
  document.documentElement.className = '';
  systemPreference(false);
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe('loading', () => {
  it('gives the defaults for an empty settings table', async () => {
    systemPreference(true);
    fakeCore({ get_all_settings: () => ({}) });
    const { loadAppSettings } = await load();
    expect(await loadAppSettings()).toEqual({
      theme: 'dark',
      fontSize: 14,
      wordWrap: false,
      sidebarWidth: 20,
      sidebarOpen: false,
      startupBehavior: 'new',
      lastActiveFile: null,
      defaultIndentMode: 'spaces',
      defaultIndentSize: 2,
      confirmBeforeDelete: true,
      defaultLineEnding: 'lf',
      defaultEncoding: 'utf-8',
      automaticUpdateChecks: true,
    });
  });

  it.each([
    ['theme', 'blue', 'theme', 'light'],
    ['theme', 'dark', 'theme', 'dark'],
    ['font_size', '18', 'fontSize', 18],
    ['font_size', '', 'fontSize', 14],
    ['font_size', '99', 'fontSize', 99],
    ['word_wrap', 'TRUE', 'wordWrap', false],
    ['word_wrap', 'true', 'wordWrap', true],
    ['sidebar_width', '27', 'sidebarWidth', 27],
    ['sidebar_open', 'true', 'sidebarOpen', true],
    ['startup_behavior', 'last', 'startupBehavior', 'last'],
    ['startup_behavior', 'LAST', 'startupBehavior', 'new'],
    ['last_active_file', '/home/u/a.txt', 'lastActiveFile', '/home/u/a.txt'],
    ['default_indent_mode', 'tab', 'defaultIndentMode', 'tab'],
    ['default_indent_mode', 'tabs', 'defaultIndentMode', 'spaces'],
    ['default_indent_size', 'four', 'defaultIndentSize', 2],
    ['default_indent_size', '4', 'defaultIndentSize', 4],
    ['confirm_before_delete', 'no', 'confirmBeforeDelete', true],
    ['confirm_before_delete', 'false', 'confirmBeforeDelete', false],
    ['default_line_ending', 'crlf', 'defaultLineEnding', 'crlf'],
    ['default_line_ending', 'cr', 'defaultLineEnding', 'lf'],
    ['default_encoding', 'utf-16be', 'defaultEncoding', 'utf-16be'],
    ['default_encoding', 'latin1', 'defaultEncoding', 'utf-8'],
    ['automatic_update_checks', 'false', 'automaticUpdateChecks', false],
    ['automatic_update_checks', '0', 'automaticUpdateChecks', true],
  ])('%s stored as %j loads as %s %j', async (key, stored, field, value) => {
    fakeCore({ get_all_settings: () => ({ [key]: stored }) });
    const { loadAppSettings } = await load();
    expect((await loadAppSettings())[field as 'theme']).toEqual(value);
  });

  it('rejects with the command’s error', async () => {
    fakeCore({
      get_all_settings: () => {
        throw new Error('database is locked');
      },
    });
    const { loadAppSettings } = await load();
    await expect(loadAppSettings()).rejects.toMatchObject({ message: 'database is locked' });
  });
});

describe('writing', () => {
  it('setters change the store first and write the text without waiting', async () => {
    const core = fakeCore();
    const s = await load();
    s.setStartupBehavior('last');
    s.setConfirmBeforeDelete(false);
    s.setAutomaticUpdateChecks(false);
    s.setDefaultLineEnding('crlf');
    s.setDefaultEncoding('windows-1252');
    s.setDefaultIndentMode('tab');
    expect(s.preferences).toMatchObject({
      startupBehavior: 'last',
      confirmBeforeDelete: false,
      automaticUpdateChecks: false,
      defaultLineEnding: 'crlf',
      defaultEncoding: 'windows-1252',
      defaultIndentMode: 'tab',
    });
    expect(s.getDefaultLineEnding()).toBe('crlf');
    expect(s.getDefaultEncoding()).toBe('windows-1252');
    await settle();
    expect(core.named('set_app_setting')).toEqual([
      { key: 'startup_behavior', value: 'last' },
      { key: 'confirm_before_delete', value: 'false' },
      { key: 'automatic_update_checks', value: 'false' },
      { key: 'default_line_ending', value: 'crlf' },
      { key: 'default_encoding', value: 'windows-1252' },
      { key: 'default_indent_mode', value: 'tab' },
    ]);
  });

  it.each([
    [0, 1],
    [8.6, 8],
    [2.5, 3],
    [-3, 1],
    [4, 4],
  ])('the default indent size %d stores %d', async (given, stored) => {
    const core = fakeCore();
    const s = await load();
    s.setDefaultIndentSize(given);
    expect(s.preferences.defaultIndentSize).toBe(stored);
    await settle();
    expect(core.named('set_app_setting')).toEqual([{ key: 'default_indent_size', value: String(stored) }]);
  });

  it('a rejected write keeps the new value and tells nobody but the console', async () => {
    fakeCore({
      set_app_setting: () => {
        throw new Error('Unsupported character encoding: x');
      },
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const s = await load();
    s.setDefaultEncoding('utf-16le');
    await settle();
    await settle();
    expect(s.preferences.defaultEncoding).toBe('utf-16le');
    expect(warn).toHaveBeenCalled();
    warn.mockRestore();
  });

  it('delayed writes send one write per key with its last value, 300 ms after the last call', async () => {
    vi.useFakeTimers();
    const core = fakeCore();
    const s = await load();
    s.saveSettingDelayed('sidebar_width', '21');
    vi.advanceTimersByTime(200);
    s.saveSettingDelayed('sidebar_width', '22');
    s.saveSettingDelayed('sidebar_open', 'true');
    vi.advanceTimersByTime(200);
    s.saveSettingDelayed('sidebar_width', '23');
    vi.advanceTimersByTime(299);
    await vi.advanceTimersByTimeAsync(0);
    expect(core.named('set_app_setting')).toEqual([{ key: 'sidebar_open', value: 'true' }]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.named('set_app_setting')).toEqual([
      { key: 'sidebar_open', value: 'true' },
      { key: 'sidebar_width', value: '23' },
    ]);
  });

  it('applyPreferences copies the seven preference fields', async () => {
    fakeCore({ get_all_settings: () => ({ startup_behavior: 'last', default_indent_size: '6', font_size: '20' }) });
    const s = await load();
    s.applyPreferences(await s.loadAppSettings());
    expect(s.preferences).toEqual({
      startupBehavior: 'last',
      defaultIndentMode: 'spaces',
      defaultIndentSize: 6,
      confirmBeforeDelete: true,
      automaticUpdateChecks: true,
      defaultLineEnding: 'lf',
      defaultEncoding: 'utf-8',
    });
  });

  it('setLastActiveDocument sends the handle, or two nulls to clear it', async () => {
    const core = fakeCore();
    const s = await load();
    s.setLastActiveDocument({ documentId: 'd1', documentGeneration: 3 });
    s.setLastActiveDocument(null);
    await settle();
    expect(core.named('set_last_active_document')).toEqual([
      { documentId: 'd1', documentGeneration: 3 },
      { documentId: null, documentGeneration: null },
    ]);
  });

  it('knows exactly the five encodings', async () => {
    const { isKnownEncoding, encodingOptions } = await load();
    expect(encodingOptions.map((o) => o.value)).toEqual(['utf-8', 'utf-8-bom', 'utf-16le', 'utf-16be', 'windows-1252']);
    expect(['utf-8', 'windows-1252', 'UTF-8', 'utf8', 1, null].map(isKnownEncoding)).toEqual([
      true,
      true,
      false,
      false,
      false,
      false,
    ]);
  });
});

describe('theme', () => {
  it('initialTheme prefers the local copy over the system', async () => {
    systemPreference(true);
    let s = await load();
    expect(s.initialTheme()).toBe('dark');
    window.localStorage.setItem('theme', 'light');
    expect(s.initialTheme()).toBe('light');
    window.localStorage.setItem('theme', 'Dark');
    systemPreference(false);
    s = await load();
    expect(s.initialTheme()).toBe('light');
  });

  it('applyTheme switches the class, the local copy and the setting', async () => {
    const core = fakeCore();
    const s = await load();
    s.applyTheme(true);
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    expect(window.localStorage.getItem('theme')).toBe('dark');
    s.applyTheme(false);
    expect(document.documentElement.classList.contains('dark')).toBe(false);
    expect(window.localStorage.getItem('theme')).toBe('light');
    await settle();
    expect(core.named('set_app_setting')).toEqual([
      { key: 'theme', value: 'dark' },
      { key: 'theme', value: 'light' },
    ]);
  });

  it('stops before writing the setting when local storage cannot be written', async () => {
    const core = fakeCore();
    const s = await load();
    const setItem = vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('quota');
    });
    expect(() => s.applyTheme(true)).toThrow('quota');
    expect(document.documentElement.classList.contains('dark')).toBe(true);
    await settle();
    expect(core.named('set_app_setting')).toEqual([]);
    setItem.mockRestore();
  });
});
