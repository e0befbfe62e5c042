// The page's model of the one open document, and the small helpers the lifecycle, autosave and saving share.
import type { DocumentDescriptor, FileSource } from '$lib/files/files-service';
import type { Encoding, LineEnding } from '$lib/stores/settings.svelte';
import { Text } from '@codemirror/state';

export interface UntitledDocument {
  kind: 'untitled';
  key: string;
  createdAt: number;
  source: 'vellums';
  /** The editor's document as it was last saved: immutable, so it shares its unchanged parts with the open one. */
  lastSaved: Text;
  lastSavedEol: LineEnding;
  lastSavedEncoding: Encoding;
}

export interface SavedDocument {
  kind: 'saved';
  documentId: string;
  documentGeneration: number;
  path: string;
  source: FileSource;
  lastSaved: Text;
  lastSavedEol: LineEnding;
  lastSavedEncoding: Encoding;
}

export type OpenDocument = UntitledDocument | SavedDocument;

export function untitledDocument(eol: LineEnding, encoding: Encoding, now = Date.now()): UntitledDocument {
  return {
    kind: 'untitled',
    key: `untitled:${now}`,
    createdAt: now,
    source: 'vellums',
    lastSaved: Text.empty,
    lastSavedEol: eol,
    lastSavedEncoding: encoding,
  };
}

/** A document about to be opened: its saved state is the text it opens with. */
type WithoutSaved<D> = D extends unknown ? Omit<D, 'lastSaved'> : never;
export type OpeningDocument = WithoutSaved<OpenDocument>;

/** The document of a text as the editor would hold it; every line break a '\n', so it gives back the same text. */
export const documentOf = (text: string): Text => Text.of(text.split('\n'));

export const documentKeyOf = (doc: OpenDocument): string => (doc.kind === 'untitled' ? doc.key : doc.documentId);

/** The last piece of a path; backslashes count as separators. */
export function baseNameOf(path: string): string {
  const parts = path.replace(/\\/g, '/').split('/');
  return parts[parts.length - 1] ?? path;
}

export function descriptorOf(doc: SavedDocument): DocumentDescriptor {
  return {
    documentId: doc.documentId,
    generation: doc.documentGeneration,
    displayPath: doc.path,
    fileName: baseNameOf(doc.path),
    source: doc.source,
    writable: true,
  };
}

/** Every CRLF and every lone CR becomes LF: the editor only ever holds LF. */
export const normalizeLineBreaks = (text: string): string => text.replace(/\r\n?/g, '\n');

/** The failure's own text where it carries one, else the fallback. */
export function errorMessageOf(failure: unknown, fallback: string): string {
  if (typeof failure === 'string') return failure;
  if (failure && typeof failure === 'object' && typeof (failure as { message?: unknown }).message === 'string') {
    return (failure as { message: string }).message;
  }
  return fallback;
}
