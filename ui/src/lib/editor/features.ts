// Where the feature panels and extensions of search, CSV and Markdown plug into the editor surface. Each
// feature sets its entries here when it arrives; an unset entry leaves its place empty.
import type { Component } from 'svelte';
import type { Extension } from '@codemirror/state';
import type { EditorView } from '@codemirror/view';

export interface EditorFindService {
  onViewUpdate(view: EditorView, documentChanged: boolean): void;
  cancel(): void;
}

export interface EditorFeatures {
  /** The find and replace panel, above the editor view. */
  findReplacePanel?: Component<{ view: EditorView | undefined }>;
  /** The editor's context menu, beside the editor, and its pointer handling inside the editor. */
  editorContextMenu?: Component<{ view: EditorView | undefined }>;
  contextMenuHandling?: () => Extension;
  /** Keeps the find panel's match count in step with edits. */
  editorFindService?: EditorFindService;
  /** The key-path tooltip and the other extras of JSON documents. */
  jsonKeyPathTooltip?: () => Extension;
  jsonExtras?: () => Extension;
  /** Markdown slash commands with their autocompletion; CSV column colouring and header tooltip. */
  markdownExtras?: () => Extension[];
  csvExtras?: () => Extension;
  /** Fold-marker tooltips and colour swatches. */
  foldMarkerTooltips?: () => Extension;
  colourSwatches?: () => Extension;
  /** The CSV table that replaces the editor, and the Markdown preview beside it. */
  csvTableView?: Component<
    {
      text: string;
      tableInfo: { rows: number; cols: number; delimiter: string; errors: unknown[]; liveMirrorEnabled: boolean };
      onMirrorReset: (text: string) => void;
      onMirrorUpdate: (update: { text: string; userEvent: string; version: number }) => void;
    },
    import('./csv-table').CsvTableHandle
  >;
  /** The transformations popup that the wand button and Mod+K open; `execute` runs the chosen id. */
  transformationPalette?: Component<{ execute: (id: string) => Promise<boolean> }>;
  /** Clears a text selection inside the Markdown preview when the editor takes the user's attention. */
  clearPreviewSelection?: () => void;
  markdownPreviewPane?: Component<{
    text: string;
    view: EditorView | undefined;
    documentId: string | undefined;
    documentGeneration: number | undefined;
  }>;
}

export const editorFeatures: EditorFeatures = {};

/** The features whose buttons, keys and shortcut rows stay hidden until the feature has registered. */
export type FeatureName = 'transformations' | 'markdownPreview' | 'csvTable';

export function hasFeature(name: FeatureName, features: EditorFeatures = editorFeatures): boolean {
  switch (name) {
    case 'transformations':
      return !!features.transformationPalette;
    case 'markdownPreview':
      return !!features.markdownPreviewPane;
    case 'csvTable':
      return !!features.csvTableView;
  }
}
