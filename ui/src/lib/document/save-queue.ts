// Explicit saves never overlap: one run performs its request and then the requests queued behind it.
import type { Encoding } from '$lib/stores/settings.svelte';

export type SaveRequest = { kind: 'save' } | { kind: 'save-as' } | { kind: 'save-with-encoding'; targetEncoding: Encoding };

/** Puts a request behind the queue: a repeated Save is dropped, a newer encoding replaces a queued one. */
export function enqueueSave(queue: SaveRequest[], request: SaveRequest): SaveRequest[] {
  const last = queue[queue.length - 1];
  if (last && request.kind === 'save' && last.kind === 'save') return queue;
  if (last && request.kind === 'save-with-encoding' && last.kind === 'save-with-encoding') {
    return [...queue.slice(0, -1), request];
  }
  return [...queue, request];
}

export interface SaveQueueHost {
  perform(request: SaveRequest): Promise<boolean>;
  hasUnsavedChanges(): boolean;
  setInProgress(running: boolean): void;
}

export function createSaveQueue(host: SaveQueueHost) {
  let running: Promise<boolean> | undefined;
  let queue: SaveRequest[] = [];

  async function run(first: SaveRequest): Promise<boolean> {
    host.setInProgress(true);
    try {
      let result = await host.perform(first);
      while (queue.length > 0) {
        const [next, ...rest] = queue;
        queue = rest;
        // A Save queued behind one that already wrote everything has nothing left to do.
        if (next.kind === 'save' && !host.hasUnsavedChanges()) continue;
        result = await host.perform(next);
      }
      return result;
    } finally {
      queue = [];
      host.setInProgress(false);
    }
  }

  return {
    request(request: SaveRequest): Promise<boolean> {
      if (running) {
        queue = enqueueSave(queue, request);
        return running;
      }
      const current = run(request);
      running = current;
      const forget = () => {
        if (running === current) running = undefined;
      };
      current.then(forget, forget);
      return current;
    },
    get busy() {
      return running !== undefined;
    },
  };
}
