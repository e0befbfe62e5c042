// The page-wide state of the editor surface and the document it shows, with its popups and loader.
import type { EditorView } from '@codemirror/view';
import { saveSetting } from './settings.svelte';

export type PopupId =
  | 'find-replace'
  | 'go-to-line'
  | 'language-picker'
  | 'eol-picker'
  | 'encoding-picker'
  | 'indentation-picker'
  | 'transformations';

export interface PopupRequest {
  id: PopupId;
  [key: string]: unknown;
}

export interface PopupController {
  open(request: PopupRequest): void;
  close(): void;
}

export interface FindReplaceState {
  visible: boolean;
  replaceMode: boolean;
  findText: string;
  replaceText: string;
  matchCount: number;
  currentMatch: number;
  searching: boolean;
  caseSensitive: boolean;
  wholeWord: boolean;
  useRegex: boolean;
  searchError: string;
}

export interface UiState {
  activeSurface: 'editor' | 'markdown-preview' | undefined;
  activeView: EditorView | undefined;
  popup: { active: PopupId | undefined };
  isUntitledDocument: boolean;
  isDirty: boolean;
  saveInProgress: boolean;
  currentFilePath: string | undefined;
  currentDocumentId: string | undefined;
  currentDocumentGeneration: number | undefined;
  currentFileSource: 'vellums' | 'local' | undefined;
  currentDocumentLength: number;
  currentSelectionSize: number;
  copyInProgress: boolean;
  fileType: string;
  fontSize: number;
  wordWrap: boolean;
  csv: {
    showTable: boolean;
    /** An edit was made in the shown table since it took the text or last gave its text back. */
    edited: boolean;
    /** The shown table's figures for the status bar. */
    tableInfo: { rows: number; cols: number; delimiter: string; errors: unknown[]; liveMirrorEnabled: boolean };
    copy?: () => Promise<boolean> | boolean;
    undo?: () => void;
    redo?: () => void;
    requestShowTable?: (show: boolean) => Promise<void> | void;
  };
  markdown: { showPreview: boolean };
  /** `cancel`: the action of the overlay's Cancel button, given only by a running transformation. */
  loader: { visible: boolean; message: string; subMessage: string; progress: number; cancel?: () => void };
  findReplace: FindReplaceState;
  goToLine: { requestOpen?: () => boolean };
  requestSaveCurrentDocument?: () => Promise<boolean>;
  /** The unsaved-changes guard let the user leave the open document; `saved`: its text was just written. */
  leavingCurrentDocument?: (saved: boolean) => void;
}

export const uiState: UiState = $state({
  activeSurface: undefined,
  activeView: undefined,
  popup: { active: undefined },
  isUntitledDocument: true,
  isDirty: false,
  saveInProgress: false,
  currentFilePath: undefined,
  currentDocumentId: undefined,
  currentDocumentGeneration: undefined,
  currentFileSource: 'vellums',
  currentDocumentLength: 0,
  currentSelectionSize: 0,
  copyInProgress: false,
  fileType: 'text',
  fontSize: 14,
  wordWrap: false,
  csv: { showTable: false, edited: false, tableInfo: { rows: 0, cols: 0, delimiter: ',', errors: [], liveMirrorEnabled: false } },
  markdown: { showPreview: true },
  loader: { visible: false, message: '', subMessage: '', progress: -1 },
  findReplace: {
    visible: false,
    replaceMode: false,
    findText: '',
    replaceText: '',
    matchCount: 0,
    currentMatch: 0,
    searching: false,
    caseSensitive: false,
    wholeWord: false,
    useRegex: false,
    searchError: '',
  },
  goToLine: {},
  requestSaveCurrentDocument: undefined,
  leavingCurrentDocument: undefined,
});

/** A CSV document shown as a table counts as modified only once an edit was made in the table: showing a
 *  file as a table changes nothing. */
export function tableHoldsEdits(language: string): boolean {
  return language === 'csv' && uiState.csv.showTable && uiState.csv.edited;
}

function write(key: string, value: string): void {
  saveSetting(key, value).catch((e) => console.warn(`[AppSettings] Failed to save ${key}`, e));
}

// ---- font size and word wrap ------------------------------------------------------------------------

export const MIN_FONT_SIZE = 10;
export const MAX_FONT_SIZE = 24;
export const DEFAULT_FONT_SIZE = 14;

export function setFontSize(size: number): void {
  uiState.fontSize = Math.min(MAX_FONT_SIZE, Math.max(MIN_FONT_SIZE, size));
  write('font_size', String(uiState.fontSize));
}
export const increaseFontSize = () => setFontSize(uiState.fontSize + 1);
export const decreaseFontSize = () => setFontSize(uiState.fontSize - 1);
export const resetFontSize = () => setFontSize(DEFAULT_FONT_SIZE);

export function setWordWrap(on: boolean): void {
  uiState.wordWrap = on;
  write('word_wrap', String(on));
}

// ---- popups: at most one open ----------------------------------------------------------------------

const popupControllers = new Map<PopupId, PopupController>();

export function registerPopup(id: PopupId, controller: PopupController): () => void {
  popupControllers.set(id, controller);
  return () => {
    if (popupControllers.get(id) !== controller) return;
    popupControllers.delete(id);
    if (uiState.popup.active === id) uiState.popup.active = undefined;
  };
}

export function setPopupOpen(id: PopupId, open: boolean): void {
  if (open) uiState.popup.active = id;
  else if (uiState.popup.active === id) uiState.popup.active = undefined;
}

export function openPopup(request: PopupRequest): boolean {
  const controller = popupControllers.get(request.id);
  if (!controller) return false;
  const other = uiState.popup.active;
  if (other !== undefined && other !== request.id) closePopup(other);
  uiState.popup.active = request.id;
  controller.open(request);
  return true;
}

export function closePopup(id: PopupId | undefined = uiState.popup.active): void {
  if (id === undefined) return;
  if (uiState.popup.active === id) uiState.popup.active = undefined;
  popupControllers.get(id)?.close();
}

function mainSelectionText(): string {
  const view = uiState.activeView;
  if (!view) return '';
  const { from, to } = view.state.selection.main;
  return view.state.sliceDoc(from, to);
}

export function openFindReplace(replaceMode: boolean, seedSelection = true): boolean {
  if (uiState.csv.showTable) return false;
  if (seedSelection) {
    const selected = mainSelectionText();
    // An open panel keeps what was typed into it when nothing is selected (Ctrl+H after Ctrl+F and a term).
    if (selected !== '' || !uiState.findReplace.visible) uiState.findReplace.findText = selected;
  }
  return openPopup({ id: 'find-replace', replaceMode });
}

export function openGoToLine(): boolean {
  if (uiState.csv.showTable) return false;
  return uiState.goToLine.requestOpen?.() ?? false;
}

export const openLanguagePicker = () => openPopup({ id: 'language-picker' });
export const openEolPicker = () => openPopup({ id: 'eol-picker' });
export const openEncodingPicker = () => openPopup({ id: 'encoding-picker' });
export function openTransformations(): boolean {
  if (uiState.csv.showTable) return false;
  return openPopup({ id: 'transformations' });
}

// ---- loader -----------------------------------------------------------------------------------------

export interface LoaderProgressOptions {
  ceiling?: number;
  factor?: number;
  minStep?: number;
  interval?: number;
  startAt?: number;
  graceMs?: number;
}

let showTimer: ReturnType<typeof setTimeout> | undefined;
let growTimer: ReturnType<typeof setInterval> | undefined;
let hideTimer: ReturnType<typeof setTimeout> | undefined;

export function setLoaderMessage(message: string, subMessage = '', progress = -1): void {
  uiState.loader.message = message;
  uiState.loader.subMessage = subMessage;
  uiState.loader.progress = progress;
}

export function stopLoaderProgress(): void {
  clearTimeout(showTimer);
  clearInterval(growTimer);
  showTimer = growTimer = undefined;
}

export function startLoaderProgress(message: string, subMessage = '', options: LoaderProgressOptions = {}): void {
  const { ceiling = 90, factor = 0.06, minStep = 0.3, interval = 80, startAt = 0, graceMs = 150 } = options;
  stopLoaderProgress();
  clearTimeout(hideTimer);
  setLoaderMessage(message, subMessage, startAt);
  // Work that ends within the grace period never shows the overlay.
  showTimer = setTimeout(() => {
    showTimer = undefined;
    uiState.loader.visible = true;
  }, graceMs);
  growTimer = setInterval(() => {
    const progress = uiState.loader.progress;
    const next = progress + Math.max(minStep, (ceiling - progress) * factor);
    uiState.loader.progress = Math.min(next, ceiling - 0.1);
  }, interval);
}

export function hideLoader(): void {
  clearTimeout(showTimer);
  showTimer = undefined;
  uiState.loader.visible = false;
  setLoaderMessage('', '', -1);
}

export function finishLoaderProgress(message = 'Done', subMessage = '', delay = 100, then?: () => void): void {
  stopLoaderProgress();
  clearTimeout(hideTimer);
  if (!uiState.loader.visible) {
    hideLoader();
    then?.();
    return;
  }
  setLoaderMessage(message, subMessage, 100);
  hideTimer = setTimeout(() => {
    hideTimer = undefined;
    hideLoader();
    then?.();
  }, delay);
}
