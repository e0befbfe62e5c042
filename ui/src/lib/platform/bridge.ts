// The page's road to the core: fetch() to ipc://localhost/<command>, answers by status and content type;
// events and channel messages arrive through window.__TARNWICK_RECEIVE__.

export type InvokeArgs = Record<string, unknown> | Uint8Array;

export interface InvokeOptions {
  headers?: Record<string, string>;
}

export interface TarnwickEvent<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

type EventHandler = (event: TarnwickEvent) => void;

interface Injected {
  invokeKey: string;
  osType: string;
  windowLabel: string;
}

/** The web extension's road for large bodies: the buffer maps shared memory the core filled. */
type TakeBody = (token: string, invokeKey: string, done: (buffer: ArrayBuffer | null, error: string | null) => void) => void;

declare global {
  interface Window {
    __TARNWICK__?: Injected;
    __TARNWICK_RECEIVE__?: (kind: string, target: string, json: string) => boolean;
    __TARNWICK_TAKE_BODY__?: TakeBody;
  }
}

function injected(): Injected | undefined {
  return typeof window === 'undefined' ? undefined : window.__TARNWICK__;
}

// ---- channels ---------------------------------------------------------------------------------------

const channels = new Map<number, Channel<unknown>>();
let nextChannelId = 1;

/** A per-call channel: messages reach `onmessage` strictly in the order the core numbered them. */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  #next = 0;
  #early = new Map<number, T>();

  constructor(onmessage: (message: T) => void = () => {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    channels.set(this.id, this as Channel<unknown>);
  }

  /** Delivers one numbered message, holding it until every earlier one was handed over. */
  receive(index: number, message: T): void {
    if (index < this.#next) return;
    this.#early.set(index, message);
    while (this.#early.has(this.#next)) {
      const m = this.#early.get(this.#next) as T;
      this.#early.delete(this.#next);
      this.#next++;
      this.onmessage(m);
    }
  }

  /** Stops delivery; the core's later messages for this id are dropped. */
  close(): void {
    channels.delete(this.id);
    this.#early.clear();
  }

  toJSON(): { __tarnwickChannel: number } {
    return { __tarnwickChannel: this.id };
  }
}

// ---- events -----------------------------------------------------------------------------------------

const listeners = new Map<string, Map<number, EventHandler>>();
let nextListenerId = 1;
let nextEventId = 1;

export function addEventListener(event: string, handler: EventHandler): () => void {
  const id = nextListenerId++;
  let byId = listeners.get(event);
  if (!byId) listeners.set(event, (byId = new Map()));
  byId.set(id, handler);
  return () => {
    const current = listeners.get(event);
    current?.delete(id);
    if (current?.size === 0) listeners.delete(event);
  };
}

/** True when something on the page listened: the core closes a window itself when nothing takes its close request. */
function dispatchEvent(event: string, payload: unknown): boolean {
  const handlers = listeners.get(event);
  if (!handlers || handlers.size === 0) return false;
  const record: TarnwickEvent = { event, id: nextEventId++, payload };
  for (const handler of [...handlers.values()]) {
    try {
      handler(record);
    } catch (e) {
      console.error(`[Platform] Listener of ${event} failed`, e);
    }
  }
  return true;
}

/** What the core calls for every event and channel message; `json` is a JSON text. */
export function receive(kind: string, target: string, json: string): boolean {
  let value: unknown;
  try {
    value = JSON.parse(json);
  } catch (e) {
    console.error(`[Platform] Unreadable ${kind} for ${target}`, e);
    return false;
  }
  if (kind === 'event') return dispatchEvent(target, value);
  if (kind === 'channel') {
    const channel = channels.get(Number(target));
    const wrapped = value as { index?: unknown; message?: unknown } | null;
    if (!channel || !wrapped || typeof wrapped.index !== 'number') return false;
    channel.receive(wrapped.index, wrapped.message);
    return true;
  }
  return false;
}

if (typeof window !== 'undefined') window.__TARNWICK_RECEIVE__ = receive;

// ---- commands ---------------------------------------------------------------------------------------

/** What went wrong in the core, as far as the page acts on it; the core names it beside the message. */
export type ErrorKind =
  | 'general'
  | 'cancelled'
  | 'not-found'
  | 'invalid-argument'
  | 'invalid-pattern'
  | 'io'
  | 'task-failed';

const ERROR_KIND_HEADER = 'Tarnwick-Error-Kind';
const BODY_ROAD_HEADER = 'Tarnwick-Body-Road';
const BODY_TOKEN_HEADER = 'Tarnwick-Body-Token';

function takeBodyRoad(): TakeBody | undefined {
  const take = typeof window === 'undefined' ? undefined : window.__TARNWICK_TAKE_BODY__;
  return typeof take === 'function' ? take : undefined;
}

/** A command's failure told by a message: the message is the core's words unchanged, the kind is what to decide on. */
export class CommandError extends Error {
  readonly kind: ErrorKind;

  constructor(message: string, kind: ErrorKind = 'general') {
    super(message);
    this.name = 'CommandError';
    this.kind = kind;
  }

  /** The message alone, so a failure shown as text reads as the core wrote it. */
  override toString(): string {
    return this.message;
  }
}

/** Whether a rejected command failed with this kind. */
export function isErrorKind(error: unknown, kind: ErrorKind): boolean {
  return error instanceof CommandError && error.kind === kind;
}

/** The core's message of a failed command, or undefined when the failure did not come from the core as a message. */
export function commandMessage(error: unknown): string | undefined {
  return error instanceof CommandError ? error.message : undefined;
}

async function post(command: string, args: InvokeArgs, options: InvokeOptions): Promise<Response> {
  const raw = args instanceof Uint8Array;
  const headers: Record<string, string> = {
    'Content-Type': raw ? 'application/octet-stream' : 'application/json',
    'Tarnwick-Invoke-Key': injected()?.invokeKey ?? '',
    ...options.headers,
  };
  // The scheme's stream takes seconds for a body of hundreds of megabytes; shared memory does not.
  if (takeBodyRoad()) headers[BODY_ROAD_HEADER] = 'shared';
  const response = await fetch(`ipc://localhost/${encodeURIComponent(command)}`, {
    method: 'POST',
    headers,
    body: raw ? (args as BodyInit) : JSON.stringify(args),
  });
  if (response.ok) return response;
  const text = await response.text();
  let error: unknown = text;
  try {
    error = JSON.parse(text);
  } catch {
    // a body that is not JSON is passed on as its text
  }
  // A structured error keeps its own shape: the command's callers read its fields.
  if (typeof error !== 'string') throw error;
  throw new CommandError(error, (response.headers.get(ERROR_KIND_HEADER) ?? 'general') as ErrorKind);
}

function isBytes(response: Response): boolean {
  return (response.headers.get('Content-Type') ?? '').startsWith('application/octet-stream');
}

/** The answer's raw bytes: from the stream, or, when the core left them in shared memory, from there. */
async function bodyBytes(response: Response): Promise<ArrayBuffer> {
  const token = response.headers.get(BODY_TOKEN_HEADER);
  const take = takeBodyRoad();
  if (token === null || !take) return response.arrayBuffer();
  return new Promise((resolve, reject) =>
    take(token, injected()?.invokeKey ?? '', (buffer, error) =>
      buffer ? resolve(buffer) : reject(new CommandError(`Failed to read the answer: ${error ?? 'no body'}`, 'io')),
    ),
  );
}

/** Sends a command; resolves to its JSON result (or the raw bytes where the command answers bytes). */
export async function invokeCommand<T = unknown>(
  command: string,
  args: InvokeArgs = {},
  options: InvokeOptions = {},
): Promise<T> {
  const response = await post(command, args, options);
  if (isBytes(response)) return new Uint8Array(await bodyBytes(response)) as T;
  const text = await response.text();
  return (text === '' ? null : JSON.parse(text)) as T;
}

const utf8 = new TextDecoder('utf-8', { fatal: false, ignoreBOM: false });

/** UTF-8 text of raw bytes: malformed sequences become U+FFFD, a leading byte-order mark is dropped. */
export function decodeText(bytes: Uint8Array | ArrayBuffer): string {
  return utf8.decode(bytes);
}

const utf8KeepingMark = new TextDecoder('utf-8', { fatal: false, ignoreBOM: true });

/** For the commands that answer with the raw UTF-8 bytes of a text. A file's own byte-order mark never
 *  reaches the page (the core decodes past it): a file read answers a leading U+FEFF as a character. */
export async function invokeText(command: string, args: Record<string, unknown> = {}): Promise<string> {
  const response = await post(command, args, {});
  const bytes = await bodyBytes(response);
  return command === 'read_file_content' ? utf8KeepingMark.decode(bytes) : decodeText(bytes);
}

/** One line of text for a rejected command: its message when it carries one, else the value as text. */
export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return String(error);
}
