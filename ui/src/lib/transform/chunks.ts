// A transformation's result arrives as numbered chunks of at most 4 MiB; the page collects them by index and
// turns them into editor text line by line, never into one large string.
import { Text } from '@codemirror/state';

export interface ChunkEvent {
  type: 'chunk';
  index: unknown;
  text: unknown;
}

interface Waiter {
  expected: number;
  resolve: (chunks: string[]) => void;
  reject: (failure: Error) => void;
}

const isCount = (n: unknown): n is number => typeof n === 'number' && Number.isInteger(n) && n >= 0;

/** Collects one run's chunks; chunk events may arrive before or after the command's answer. */
export class TextChunkAssembler {
  #chunks = new Map<number, string>();
  #failure: Error | undefined;
  #waiter: Waiter | undefined;

  handleChunk(event: ChunkEvent): void {
    if (this.#failure) return;
    const { index } = event;
    if (!isCount(index)) return this.#fail('Received an invalid text chunk index.');
    if (this.#chunks.has(index)) return this.#fail(`Received duplicate text chunk ${index + 1}.`);
    this.#chunks.set(index, typeof event.text === 'string' ? event.text : String(event.text ?? ''));
    this.#check();
  }

  /** The chunk texts in index order once `count` of them arrived. */
  waitForChunks(count: unknown): Promise<string[]> {
    if (!isCount(count)) return Promise.reject(new Error('Received an invalid chunk count for the transformation result.'));
    if (this.#failure) return Promise.reject(this.#failure);
    if (this.#waiter) return Promise.reject(new Error('Text chunk assembly already has a pending waiter.'));
    return new Promise<string[]>((resolve, reject) => {
      this.#waiter = { expected: count, resolve, reject };
      this.#check();
    });
  }

  reset(): void {
    this.#waiter = undefined;
    this.#chunks.clear();
    this.#failure = undefined;
  }

  #check(): void {
    const waiter = this.#waiter;
    if (!waiter) return;
    const { expected } = waiter;
    if (expected === 0) {
      if (this.#chunks.size > 0) return this.#fail('Received text chunks for an empty transformation result.');
      this.#waiter = undefined;
      waiter.resolve([]);
      return;
    }
    for (const index of this.#chunks.keys()) {
      if (index >= expected) return this.#fail(`Received out-of-range text chunk ${index + 1}; expected ${expected} chunks.`);
    }
    if (this.#chunks.size < expected) return;
    const ordered: string[] = [];
    for (let position = 0; position < expected; position++) {
      const text = this.#chunks.get(position);
      if (text === undefined) return this.#fail(`Missing text chunk ${position + 1} of ${expected}.`);
      ordered.push(text);
    }
    this.#chunks.clear();
    this.#waiter = undefined;
    waiter.resolve(ordered);
  }

  #fail(message: string): void {
    const failure = new Error(message);
    this.#failure = failure;
    this.#chunks.clear();
    const waiter = this.#waiter;
    this.#waiter = undefined;
    waiter?.reject(failure);
  }
}

const LINE_BREAK = /\r\n|\r|\n/;

/**
 * The editor text of a chunked result: every CRLF, CR or LF becomes one line break, also a CR that ends one
 * chunk with the LF that starts the next. Each chunk is dropped from `chunks` once it is read, so a result of
 * hundreds of megabytes is held once.
 */
export function chunksToDocumentText(chunks: string[]): Text {
  let doc = Text.empty;
  let endsInCarriageReturn = false;
  for (let i = 0; i < chunks.length; i++) {
    let chunk = chunks[i];
    chunks[i] = '';
    if (endsInCarriageReturn && chunk.charCodeAt(0) === 10) {
      chunk = chunk.slice(1);
      endsInCarriageReturn = false;
    }
    // An empty chunk changes nothing, not even a pending CR.
    if (chunk.length === 0) continue;
    endsInCarriageReturn = chunk.charCodeAt(chunk.length - 1) === 13;
    doc = doc.append(Text.of(chunk.split(LINE_BREAK)));
  }
  return doc;
}
