// One editor handle per open document: its state outlives the views built for it, so the undo history
// survives a rebuilt view. The editor's document is the page's only copy of the text: an edit is reported
// as an event, and whoever needs the text reads it from the state when it needs it.
import { Compartment, EditorState, Transaction, type ChangeSpec, type Extension } from '@codemirror/state';
import {
  EditorView,
  crosshairCursor,
  drawSelection,
  dropCursor,
  gutters,
  highlightActiveLine,
  highlightActiveLineGutter,
  highlightSpecialChars,
  keymap,
  lineNumbers,
  rectangularSelection,
  scrollPastEnd,
} from '@codemirror/view';
import {
  bracketMatching,
  defaultHighlightStyle,
  foldGutter,
  foldKeymap,
  indentOnInput,
  indentUnit,
  syntaxHighlighting,
} from '@codemirror/language';
import { defaultKeymap, history, historyKeymap, isolateHistory } from '@codemirror/commands';
import { autocompletion, closeBrackets, closeBracketsKeymap, completionKeymap } from '@codemirror/autocomplete';
import { highlightSelectionMatches, search, searchKeymap } from '@codemirror/search';
import { lintKeymap } from '@codemirror/lint';
import { uiState } from '$lib/stores/ui-state.svelte';
import { editorKeymap } from './keymap';
import { editorExtensionsFor } from './features';
import { languageSupportFor } from './languages';
import { currentEditorTheme } from './theme';

export const SWATCH_LINE_LIMIT = 100_000;

export interface IndentConfig {
  indentMode: 'spaces' | 'tab';
  indentSize: number;
}

export const DEFAULT_INDENT: IndentConfig = { indentMode: 'spaces', indentSize: 2 };

export interface EditorBindings {
  setDocumentLength(length: number): void;
  setLineCount(count: number): void;
  setLine(line: number): void;
  setCol(col: number): void;
  setSelectionSize(size: number): void;
  onViewUpdate(view: EditorView, documentChanged: boolean): void;
}

export interface EditorHandle {
  state?: EditorState;
  /** Called at every change of the document (an edit; never the state's creation), with or without a view. */
  onEdit?: () => void;
  view?: EditorView;
  bindings?: EditorBindings;
  themeCompartment?: Compartment;
  fontSizeCompartment?: Compartment;
  langCompartment?: Compartment;
  /** The language whose parser the state's language compartment holds. */
  language?: string;
  wordWrapCompartment?: Compartment;
  decorationCompartment?: Compartment;
  indentCompartment?: Compartment;
}

export function createEditorHandle(): EditorHandle {
  return {};
}

// One theme per size: every new theme adds style rules to the page, and a changed style sheet restyles the
// whole page (the sidebar's cards included) when the view is rebuilt.
const fontSizeThemes = new Map<number, Extension>();

export function fontSizeExtension(size: number): Extension {
  let theme = fontSizeThemes.get(size);
  if (!theme) {
    const lineHeight = `${Math.round(size * 1.5)}px`;
    theme = EditorView.theme({
      '&': { fontSize: `${size}px`, lineHeight },
      '.cm-content': { lineHeight },
    });
    fontSizeThemes.set(size, theme);
  }
  return theme;
}

export function indentExtension(config: IndentConfig): Extension {
  return [
    indentUnit.of(config.indentMode === 'tab' ? '\t' : ' '.repeat(config.indentSize)),
    EditorState.tabSize.of(config.indentSize),
  ];
}

export const wordWrapExtension = (on: boolean): Extension => (on ? EditorView.lineWrapping : []);

export function decorationExtension(lineCount: number): Extension {
  return lineCount > SWATCH_LINE_LIMIT ? [] : editorExtensionsFor(undefined, true);
}

const basicSetup: Extension = [
  lineNumbers(),
  highlightActiveLineGutter(),
  highlightSpecialChars(),
  history(),
  foldGutter(),
  drawSelection(),
  dropCursor(),
  EditorState.allowMultipleSelections.of(true),
  indentOnInput(),
  syntaxHighlighting(defaultHighlightStyle, { fallback: true }),
  bracketMatching(),
  closeBrackets(),
  autocompletion(),
  rectangularSelection(),
  crosshairCursor(),
  highlightActiveLine(),
  highlightSelectionMatches(),
  keymap.of([
    ...closeBracketsKeymap,
    ...defaultKeymap,
    ...searchKeymap,
    ...historyKeymap,
    ...foldKeymap,
    ...completionKeymap,
    ...lintKeymap,
  ]),
];

export function syncEditorBindings(handle: EditorHandle, state: EditorState, view: EditorView | undefined, documentChanged: boolean): void {
  const bindings = handle.bindings;
  if (!bindings) return;
  // Length and line count are kept by the document tree: reading them costs nothing, unlike its text.
  bindings.setDocumentLength(state.doc.length);
  bindings.setLineCount(state.doc.lines);
  const head = state.selection.main.head;
  const line = state.doc.lineAt(head);
  bindings.setLine(line.number);
  bindings.setCol(head - line.from + 1);
  bindings.setSelectionSize(state.selection.ranges.reduce((sum, r) => sum + (r.to - r.from), 0));
  if (view) bindings.onViewUpdate(view, documentChanged);
}

/** The editor's text of this moment ('' before the state exists). */
export function editorText(handle: EditorHandle): string {
  return handle.state ? handle.state.doc.toString() : '';
}

export function createEditorState(handle: EditorHandle, text: string, language: string): EditorState {
  if (handle.state) {
    const theme = currentEditorTheme();
    const compartment = handle.themeCompartment;
    // The page may have changed between dark and light while no view showed the state.
    if (compartment && compartment.get(handle.view?.state ?? handle.state) !== theme) {
      if (handle.view) handle.view.dispatch({ effects: compartment.reconfigure(theme) });
      else handle.state = handle.state.update({ effects: compartment.reconfigure(theme) }).state;
    }
    return handle.state;
  }
  handle.themeCompartment = new Compartment();
  handle.fontSizeCompartment = new Compartment();
  handle.langCompartment = new Compartment();
  handle.language = language;
  handle.wordWrapCompartment = new Compartment();
  handle.decorationCompartment = new Compartment();
  handle.indentCompartment = new Compartment();
  const state = EditorState.create({
    doc: text,
    extensions: [
      keymap.of(editorKeymap),
      gutters(),
      basicSetup,
      editorExtensionsFor(),
      search(),
      scrollPastEnd(),
      handle.themeCompartment.of(currentEditorTheme()),
      handle.fontSizeCompartment.of(fontSizeExtension(uiState.fontSize)),
      handle.langCompartment.of(languageSupportFor(language)),
      handle.wordWrapCompartment.of(wordWrapExtension(uiState.wordWrap)),
      handle.decorationCompartment.of([]),
      handle.indentCompartment.of(indentExtension(DEFAULT_INDENT)),
      EditorView.contentAttributes.of({ spellcheck: 'false' }),
      EditorView.updateListener.of((update) => {
        handle.state = update.state;
        if (update.docChanged) handle.onEdit?.();
        if (update.selectionSet || update.docChanged) {
          syncEditorBindings(handle, update.state, update.view, update.docChanged);
        }
      }),
    ],
  });
  handle.state = state.update({
    effects: handle.decorationCompartment.reconfigure(decorationExtension(state.doc.lines)),
  }).state;
  syncEditorBindings(handle, handle.state, undefined, false);
  return handle.state;
}

export interface EditorChangeOptions {
  selection?: { anchor: number; head?: number };
  userEvent?: string;
  separateUndoStep?: boolean;
  addToHistory?: boolean;
  focus?: boolean;
}

export function applyEditorChange(handle: EditorHandle, changes: ChangeSpec, options: EditorChangeOptions = {}): boolean {
  if (!handle.state) return false;
  const annotations = [];
  if (options.addToHistory === false) annotations.push(Transaction.addToHistory.of(false));
  // Neither joined to the typing before it nor to the typing after it.
  if (options.separateUndoStep) annotations.push(isolateHistory.of('full'));
  const transaction = {
    changes,
    selection: options.selection,
    userEvent: options.userEvent ?? 'input',
    annotations,
  };
  if (handle.view) {
    handle.view.dispatch(transaction);
    if (options.focus !== false) handle.view.focus();
  } else {
    const { state, docChanged } = handle.state.update(transaction);
    handle.state = state;
    if (docChanged) handle.onEdit?.();
    syncEditorBindings(handle, state, undefined, docChanged);
  }
  return true;
}

/** The single smallest change that turns `current` into `next`: the common prefix and then the common
 *  suffix of the rest stay, only the middle is replaced. Null when the texts are equal. */
export function smallestChange(current: string, next: string): { from: number; to: number; insert: string } | null {
  if (current === next) return null;
  const limit = Math.min(current.length, next.length);
  let start = 0;
  while (start < limit && current.charCodeAt(start) === next.charCodeAt(start)) start++;
  let endCurrent = current.length;
  let endNext = next.length;
  while (endCurrent > start && endNext > start && current.charCodeAt(endCurrent - 1) === next.charCodeAt(endNext - 1)) {
    endCurrent--;
    endNext--;
  }
  return { from: start, to: endCurrent, insert: next.slice(start, endNext) };
}

export function replaceEditorText(handle: EditorHandle, text: string, options: EditorChangeOptions = {}): boolean {
  if (!handle.state) return false;
  const change = smallestChange(handle.state.doc.toString(), text);
  if (!change) return false;
  return applyEditorChange(handle, change, options);
}

export function disposeEditorHandle(handle: EditorHandle): void {
  handle.view = undefined;
  handle.bindings = undefined;
  handle.onEdit = undefined;
  handle.state = undefined;
  handle.themeCompartment = handle.fontSizeCompartment = handle.langCompartment = undefined;
  handle.language = undefined;
  handle.wordWrapCompartment = handle.decorationCompartment = handle.indentCompartment = undefined;
}
