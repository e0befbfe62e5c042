import { describe, expect, it, vi } from 'vitest';
import { SidebarRefreshScheduler } from './refresh-scheduler';

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function setup() {
  const state = { suppressed: false, loads: [] as boolean[], release: undefined as (() => void) | undefined, hold: false };
  const scheduler = new SidebarRefreshScheduler({
    isSuppressed: () => state.suppressed,
    isSearchMode: () => false,
    refreshRecent: (showLoading) => {
      state.loads.push(showLoading);
      return state.hold ? new Promise<void>((resolve) => (state.release = resolve)) : Promise.resolve();
    },
    refreshSearch: async () => {},
  });
  return { state, scheduler };
}

describe('SidebarRefreshScheduler', () => {
  it('holds background requests while suppressed and runs them as one load on release', async () => {
    const { state, scheduler } = setup();
    state.suppressed = true;
    for (let i = 0; i < 10; i++) scheduler.requestActive({ priority: 'background' });
    scheduler.requestRecent({ showLoading: true });
    await settle();
    expect(state.loads).toEqual([]);
    state.suppressed = false;
    scheduler.releaseDeferred();
    scheduler.releaseDeferred();
    await settle();
    expect(state.loads).toEqual([true]);
  });

  it('runs immediate requests while suppressed, merging them into one load with show-loading or-ed', async () => {
    const { state, scheduler } = setup();
    state.suppressed = true;
    scheduler.requestActive({ priority: 'immediate' });
    scheduler.requestRecent({ priority: 'immediate', showLoading: true });
    scheduler.requestActive({ priority: 'immediate' });
    await settle();
    expect(state.loads).toEqual([true]);
  });

  it('takes any number of requests made during a load as exactly one more load', async () => {
    const { state, scheduler } = setup();
    state.hold = true;
    scheduler.requestActive({ priority: 'immediate' });
    await settle();
    expect(state.loads).toHaveLength(1);
    for (let i = 0; i < 5; i++) scheduler.requestActive({ priority: 'background' });
    scheduler.requestRecent();
    state.hold = false;
    state.release!();
    await settle();
    expect(state.loads).toHaveLength(2);
  });

  it('logs a failed load, runs again for requests that came in meanwhile, and stops for good when destroyed', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    let loads = 0;
    const scheduler: SidebarRefreshScheduler = new SidebarRefreshScheduler({
      isSuppressed: () => false,
      isSearchMode: () => false,
      refreshRecent: async () => {
        if (++loads > 1) return;
        scheduler.requestRecent();
        throw 'disk gone';
      },
      refreshSearch: async () => {},
    });
    scheduler.requestRecent();
    await settle();
    expect(errors).toHaveBeenCalledWith('Failed to refresh library sidebar:', 'disk gone');
    expect(loads).toBe(2);
    scheduler.destroy();
    scheduler.requestActive({ priority: 'immediate' });
    await settle();
    expect(loads).toBe(2);
    errors.mockRestore();
  });
});
