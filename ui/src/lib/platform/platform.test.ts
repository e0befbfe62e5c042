// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
  delete window.__TARNWICK__;
});

describe('initPlatform', () => {
  it('reads the injected type once and shares the answer', async () => {
    window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
    const { initPlatform, platformState, currentOsType } = await import('./platform.svelte');
    expect(currentOsType()).toBe('windows');
    const first = initPlatform();
    expect(initPlatform()).toBe(first);
    await expect(first).resolves.toBe('linux');
    window.__TARNWICK__ = { invokeKey: 'k', osType: 'macos', windowLabel: 'main' };
    await expect(initPlatform()).resolves.toBe('linux');
    expect(platformState).toEqual({ ready: true, osType: 'linux' });
    expect(currentOsType()).toBe('linux');
  });

  it('behaves as on Windows with one warning when nothing was injected', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { initPlatform, platformState } = await import('./platform.svelte');
    await expect(initPlatform()).resolves.toBe('windows');
    expect(platformState.ready).toBe(true);
    expect(warn).toHaveBeenCalledOnce();
    expect(warn.mock.calls[0][0]).toBe('[Platform] Failed to detect OS type');
    warn.mockRestore();
  });
});
