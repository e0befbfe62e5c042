// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeCore, settle } from '$lib/testing/fake-core';
import { SidebarPane, sidebarWidthSetting } from './sidebar-pane.svelte';

let core: ReturnType<typeof fakeCore>;

beforeEach(() => {
  window.__TARNWICK__ = { invokeKey: 'k', osType: 'linux', windowLabel: 'main' };
  vi.useFakeTimers();
  core = fakeCore();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function written() {
  vi.useRealTimers();
  await settle();
  return core.named('set_app_setting');
}

function loadedPane(width = 20) {
  const pane = new SidebarPane();
  pane.loaded(width);
  return pane;
}

describe('sidebar width', () => {
  it.each([
    [14.6, 15],
    [10, 15],
    [22.5, 23],
    [22.49, 22],
    [29.5, 30],
    [30.4, 30],
    [45, 30],
  ])('stores %d as %d', (size, stored) => {
    expect(sidebarWidthSetting(size)).toBe(stored);
  });

  it('is written once the drag has paused for 300 ms, as the last whole number', async () => {
    const pane = loadedPane();
    for (const size of [21.3, 24.8, 26.6]) {
      pane.resized(size);
      vi.advanceTimersByTime(200);
    }
    expect(core.named('set_app_setting')).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(pane.width).toBe(26.6);
    expect(await written()).toEqual([{ key: 'sidebar_width', value: '27' }]);
  });
});

describe('what is written', () => {
  it('writes nothing before the settings are loaded, but keeps the width for this run', async () => {
    const pane = new SidebarPane();
    pane.openChanged(true);
    pane.resized(25);
    vi.advanceTimersByTime(1000);
    expect(pane.width).toBe(25);
    expect(await written()).toEqual([]);
  });

  it('a failed read keeps the default width and still lets later changes through', async () => {
    const pane = new SidebarPane();
    pane.loaded();
    expect(pane.width).toBe(20);
    pane.openChanged(true);
    expect(await written()).toEqual([{ key: 'sidebar_open', value: 'true' }]);
  });

  it('closing writes "false" and keeps the width: sizes passed while closing are not remembered', async () => {
    const pane = loadedPane(24);
    pane.startAnimation(false);
    pane.openChanged(false);
    pane.resized(12);
    pane.resized(0);
    vi.advanceTimersByTime(1000);
    expect(pane.width).toBe(24);
    expect(pane.animating).toBe(false);
    expect(await written()).toEqual([{ key: 'sidebar_open', value: 'false' }]);
  });

  it('sizes passed while opening are remembered; the last one is written', async () => {
    const pane = loadedPane(24);
    pane.startAnimation(true);
    pane.openChanged(true);
    pane.resized(15);
    pane.resized(24);
    vi.advanceTimersByTime(300);
    expect(pane.width).toBe(24);
    expect(await written()).toEqual([
      { key: 'sidebar_open', value: 'true' },
      { key: 'sidebar_width', value: '24' },
    ]);
  });
});

describe('animation', () => {
  it('ends by itself after the fallback; a new animation restarts the fallback', () => {
    const pane = loadedPane();
    pane.startAnimation(true);
    vi.advanceTimersByTime(900);
    pane.startAnimation(false);
    vi.advanceTimersByTime(900);
    expect([pane.animating, pane.animatingOpen]).toEqual([true, false]);
    vi.advanceTimersByTime(100);
    expect([pane.animating, pane.animatingOpen]).toEqual([false, false]);
  });
});
