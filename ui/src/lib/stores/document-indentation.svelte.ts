// The open document's own indentation choice: "default" follows the preferences; it is never stored and
// goes back to "default" whenever another document shows.
import { preferences } from './settings.svelte';

export type DocumentIndentMode = 'default' | 'spaces' | 'tab';

export const documentIndentation = $state<{ indentMode: DocumentIndentMode; indentSize: number }>({
  indentMode: 'default',
  indentSize: 2,
});

/** The indentation the editor, the status bar and format transformations use. */
export function effectiveIndentation(): { indentMode: 'spaces' | 'tab'; indentSize: number } {
  if (documentIndentation.indentMode === 'default') {
    return { indentMode: preferences.defaultIndentMode, indentSize: preferences.defaultIndentSize };
  }
  return { indentMode: documentIndentation.indentMode, indentSize: documentIndentation.indentSize };
}

export function resetDocumentIndentation(): void {
  documentIndentation.indentMode = 'default';
  documentIndentation.indentSize = preferences.defaultIndentSize;
}
