// The event operations of the bridge. Listening is local to the page: the core sends every event to the
// window, and the page hands it to whoever listens here.
import { addEventListener, invokeCommand, type TarnwickEvent } from './bridge';

export type { TarnwickEvent };
export type UnlistenFn = () => void;

export async function listen<T = unknown>(event: string, handler: (event: TarnwickEvent<T>) => void): Promise<UnlistenFn> {
  return addEventListener(event, handler as (event: TarnwickEvent) => void);
}

export async function once<T = unknown>(event: string, handler: (event: TarnwickEvent<T>) => void): Promise<UnlistenFn> {
  const unlisten = addEventListener(event, (record) => {
    unlisten();
    handler(record as TarnwickEvent<T>);
  });
  return unlisten;
}

/** Sends an event through the core to every listener, this page's own included. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invokeCommand('plugin:event|emit', { event, payload: payload ?? null });
}
