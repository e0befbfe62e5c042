// A stand-in core for page tests: answers commands from a table and records every call. A handler fails
// by throwing; a CommandError it throws reaches the page with its kind.
import { vi } from 'vitest';
import { CommandError } from '$lib/platform/bridge';

export interface Call {
  command: string;
  args: Record<string, unknown>;
}

export function fakeCore(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  const calls: Call[] = [];
  const fetchMock = vi.fn(async (url: string, init: { body: string }) => {
    const command = decodeURIComponent(url.replace('ipc://localhost/', ''));
    const args = JSON.parse(init.body) as Record<string, unknown>;
    calls.push({ command, args });
    const handler = handlers[command];
    try {
      const result = handler ? await handler(args) : null;
      return new Response(JSON.stringify(result ?? null), { status: 200, headers: { 'Content-Type': 'application/json' } });
    } catch (e) {
      // As the core answers a failure: the message as the body, the kind in a header beside it.
      return new Response(JSON.stringify(e instanceof Error ? e.message : e), {
        status: 400,
        headers: { 'Content-Type': 'application/json', 'Tarnwick-Error-Kind': e instanceof CommandError ? e.kind : 'general' },
      });
    }
  });
  vi.stubGlobal('fetch', fetchMock);
  return {
    calls,
    named: (command: string) => calls.filter((c) => c.command === command).map((c) => c.args),
  };
}

/** Lets pending promise callbacks run. */
export const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));
