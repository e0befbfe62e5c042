// Where search, CSV, Markdown, the transformations and the editor extras plug into the page. Each feature
// registers itself when it arrives: its name (the page shows a feature's buttons, keys and shortcut rows
// only once it is registered), the components that sit at fixed places, and the editor extensions it adds.
import type { Component } from 'svelte';
import type { Extension } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export interface EditorFindService {
  onViewUpdate(view: EditorView, documentChanged: boolean): void;
  cancel(): void;
}

/** The pieces that sit at fixed places of the page; an unset one leaves its place empty. */
export interface EditorFeatures {
  /** The find and replace panel, above the editor view. */
  findReplacePanel?: Component<{ view: EditorView | undefined }>;
  /** The editor's context menu, beside the editor. */
  editorContextMenu?: Component<{ view: EditorView | undefined }>;
  /** Keeps the find panel's match count in step with edits. */
  editorFindService?: EditorFindService;
  /** The CSV table that replaces the editor, and the Markdown preview beside it. */
  csvTableView?: Component<
    {
      text: string;
      tableInfo: { rows: number; cols: number; delimiter: string; errors: unknown[]; liveMirrorEnabled: boolean };
      onMirrorReset: (text: string) => void;
      onMirrorUpdate: (update: import('./csv-table').TableUpdate) => void;
    },
    import('./csv-table').CsvTableHandle
  >;
  /** The transformations popup that the wand button and Mod+K open; `execute` runs the chosen id. */
  transformationPalette?: Component<{ execute: (id: string) => Promise<boolean> }>;
  /** Clears a text selection inside the Markdown preview when the editor takes the user's attention. */
  clearPreviewSelection?: () => void;
  markdownPreviewPane?: Component<{
    textVersion: number;
    readText: () => string;
    textLength: () => number;
    view: EditorView | undefined;
    documentId: string | undefined;
    documentGeneration: number | undefined;
  }>;
}

export const editorFeatures: EditorFeatures = {};

export type FeatureName = 'find' | 'editorExtras' | 'transformations' | 'markdownPreview' | 'csvTable';

export interface EditorExtensionEntry {
  feature: FeatureName;
  /** The language ids whose documents get the extension; absent for every document. */
  languages?: readonly string[];
  /** Decorations leave documents longer than the swatch line limit alone, and are rebuilt by line count. */
  decoration?: boolean;
  extension: () => Extension;
}

const registeredFeatures = new Set<FeatureName>();
const editorExtensions: EditorExtensionEntry[] = [];

export function registerFeature(name: FeatureName, parts: EditorFeatures = {}): void {
  Object.assign(editorFeatures, parts);
  registeredFeatures.add(name);
}

/** Registering the same extension again keeps the first entry: a page mounted twice must not stack them. */
export function registerEditorExtension(entry: EditorExtensionEntry): void {
  if (editorExtensions.some((e) => e.extension === entry.extension)) return;
  editorExtensions.push(entry);
  registeredFeatures.add(entry.feature);
}

/** The registered extensions of one language (or, without one, of every document), in registration order. */
export function editorExtensionsFor(language?: string, decoration = false): Extension[] {
  return editorExtensions
    .filter((e) => !!e.decoration === decoration)
    .filter((e) => (language === undefined ? !e.languages : !!e.languages?.includes(language)))
    .map((e) => e.extension());
}

export function hasFeature(name: FeatureName, features: ReadonlySet<FeatureName> = registeredFeatures): boolean {
  return features.has(name);
}

/** Forgets every registration; for tests. */
export function resetFeatures(): void {
  registeredFeatures.clear();
  editorExtensions.length = 0;
  for (const key of Object.keys(editorFeatures)) delete editorFeatures[key as keyof EditorFeatures];
}
