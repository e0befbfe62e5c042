// Edit and view actions shared by the menus, the shortcuts and the action bar.
import { copySelectionOrAll, cutSelection } from '$lib/clipboard/large-copy';
import { hasFeature } from '$lib/editor/features';
import { emit } from '$lib/platform/events';
import { sidebarBridge } from '$lib/stores/sidebar-bridge.svelte';
import {
  decreaseFontSize,
  increaseFontSize,
  openFindReplace,
  openGoToLine,
  resetFontSize,
  uiState,
} from '$lib/stores/ui-state.svelte';
import { copyForPreview, selectAllPreview } from '$lib/markdown/preview-selection';

export type EditAction = 'undo' | 'redo' | 'cut' | 'copy' | 'goToLine' | 'find' | 'findFiles' | 'replace' | 'selectAll';
export type ViewAction = 'increaseFontSize' | 'decreaseFontSize' | 'resetFontSize';

export const emitMenu = (event: 'new-file' | 'open-file' | 'save-file' | 'save-file-as') =>
  emit(`menu://${event}`).catch((e) => console.warn(`[Menu] Failed to emit menu://${event}`, e));

const NON_TEXT_INPUTS = new Set(['button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit']);

export function isTextField(element: Element | null): element is HTMLElement {
  if (!element) return false;
  if (element instanceof HTMLInputElement) return !NON_TEXT_INPUTS.has(element.type);
  if (element instanceof HTMLTextAreaElement) return true;
  return element instanceof HTMLElement && element.isContentEditable;
}

function focusInsideEditor(): boolean {
  const view = uiState.activeView;
  return !!view && !!document.activeElement && view.dom.contains(document.activeElement);
}

export const tableMode = () => uiState.fileType === 'csv' && uiState.csv.showTable;
/** The table view is offered only once the CSV table has arrived: without it the switch would show nothing. */
export const tableViewOffered = () => uiState.fileType === 'csv' && hasFeature('csvTable');
export const previewActive = () =>
  uiState.fileType === 'markdown' && uiState.markdown.showPreview && uiState.activeSurface === 'markdown-preview';

/** The preview's selected text, or its whole text when nothing in it is selected; true when the clipboard took it. */
export const copyPreviewText = (): Promise<boolean> => copyForPreview();

function applyToTextField(action: EditAction, field: HTMLElement): void {
  if (action === 'selectAll') {
    if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) field.select();
    else document.execCommand('selectAll');
    return;
  }
  try {
    document.execCommand(action);
  } catch {
    // the browser may refuse its own editing commands; nothing to report
  }
}

export function runEditAction(action: EditAction): void {
  const view = uiState.activeView;
  const table = tableMode();
  const preview = previewActive();
  const focused = document.activeElement;
  const inTable = !!focused?.closest('[data-csv-table]');
  if (
    ['undo', 'redo', 'cut', 'copy', 'selectAll'].includes(action) &&
    !(action === 'copy' && table && inTable) &&
    isTextField(focused) &&
    !focusInsideEditor()
  ) {
    applyToTextField(action, focused as HTMLElement);
    return;
  }
  switch (action) {
    case 'undo':
    case 'redo':
      if (preview) return;
      if (table) return void (action === 'undo' ? uiState.csv.undo?.() : uiState.csv.redo?.());
      if (!view) return;
      import('@codemirror/commands').then(({ undo, redo }) => {
        (action === 'undo' ? undo : redo)(view);
        view.focus();
      });
      return;
    case 'cut':
      if (preview || table || !view) return;
      void cutSelection(view);
      return;
    case 'copy':
      if (uiState.copyInProgress) return;
      if (preview) return void copyPreviewText();
      if (table) return void uiState.csv.copy?.();
      if (view) void copySelectionOrAll(view);
      return;
    case 'goToLine':
      if (!table) openGoToLine();
      return;
    case 'find':
    case 'replace':
      if (!table) openFindReplace(action === 'replace');
      return;
    case 'findFiles':
      sidebarBridge.requestActivateSearch?.();
      return;
    case 'selectAll':
      if (preview) return selectAllPreview();
      if (table || !view) return;
      view.dispatch({ selection: { anchor: 0, head: view.state.doc.length } });
      view.focus();
      return;
  }
}

export function runViewAction(action: ViewAction): void {
  if (action === 'increaseFontSize') increaseFontSize();
  else if (action === 'decreaseFontSize') decreaseFontSize();
  else resetFontSize();
}

export { focusInsideEditor };
