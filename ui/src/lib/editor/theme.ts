// The editor's two palettes and the theme built from them.
import type { Extension } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags as t } from '@lezer/highlight';

export interface EditorPalette {
  background: string;
  foreground: string;
  caret: string;
  selection: string;
  lineHighlight: string;
  searchMatch: string;
  searchMatchSelected: string;
  /** Every text inside the selected match, token colours included: they are made for the background. */
  searchMatchSelectedText: string;
  selectionMatch: string;
  selectionMatchBorder: string;
  gutterBackground: string;
  gutterForeground: string;
  keyword: string;
  variable: string;
  property: string;
  type: string;
  namespace: string;
  operator: string;
  punctuation: string;
  function: string;
  number: string;
  annotation: string;
  string: string;
  comment: string;
  tagName: string;
  attributeName: string;
  heading: string;
  strong: string;
  emphasis: string;
  link: string;
  url: string;
  invalid: string;
}

export const darkPalette: EditorPalette = {
  background: '#1b1e26',
  foreground: '#e4dff0',
  caret: '#ffffff',
  selection: '#2a5f88',
  lineHighlight: '#ffffff12',
  searchMatch: '#ffdd8055',
  searchMatchSelected: '#ffdd80cc',
  searchMatchSelectedText: '#1b1e26',
  selectionMatch: '#7dd3fc20',
  selectionMatchBorder: '#7dd3fc70',
  gutterBackground: '#1e212b',
  gutterForeground: '#748099',
  keyword: '#d667ff',
  variable: '#24e3c3',
  property: '#24e3c3',
  type: '#ffdd80',
  namespace: '#6ae4b9',
  operator: '#c7c7ff',
  punctuation: '#c7c7ff',
  function: '#ffdd80',
  number: '#ff7057',
  annotation: '#3c94ff',
  string: '#a6e07a',
  comment: '#a8aab9',
  tagName: '#fd3681',
  attributeName: '#3c94ff',
  heading: '#ff40b3',
  strong: '#ff7057',
  emphasis: '#6ae4b9',
  link: '#3c94ff',
  url: '#6ae4b9',
  invalid: '#ff3162',
};

export const lightPalette: EditorPalette = {
  background: '#ffffff',
  foreground: '#212121',
  caret: '#9e9e9e',
  selection: '#c5ddff',
  lineHighlight: '#00000013',
  searchMatch: '#ff980055',
  searchMatchSelected: '#ff9800cc',
  searchMatchSelectedText: '#212121',
  selectionMatch: '#4a90d918',
  selectionMatchBorder: '#4a90d960',
  gutterBackground: '#fafafa',
  gutterForeground: '#757575',
  keyword: '#00acc1',
  variable: '#424242',
  property: '#00897b',
  type: '#ff9800',
  namespace: '#3949ab',
  operator: '#3949ab',
  punctuation: '#8e24aa',
  function: '#ff3e00',
  number: '#ff9800',
  annotation: '#f44336',
  string: '#43a047',
  comment: '#757575',
  tagName: '#ff3e00',
  attributeName: '#424242',
  heading: '#00897b',
  strong: '#3949ab',
  emphasis: '#ff9800',
  link: '#8e24aa',
  url: '#00acc1',
  invalid: '#f44336',
};

function highlightStyle(p: EditorPalette): HighlightStyle {
  return HighlightStyle.define([
    { tag: [t.keyword, t.controlKeyword, t.moduleKeyword], color: p.keyword, fontWeight: 'bold' },
    { tag: [t.name, t.character, t.macroName, t.variableName, t.definition(t.variableName)], color: p.variable },
    { tag: t.propertyName, color: p.property, fontStyle: 'normal' },
    { tag: t.typeName, color: p.type },
    { tag: t.className, color: p.type, fontStyle: 'italic' },
    { tag: t.definition(t.typeName), color: p.type, fontWeight: 'bold' },
    { tag: t.namespace, color: p.namespace, fontStyle: 'italic' },
    { tag: [t.operator, t.operatorKeyword], color: p.operator },
    { tag: [t.bracket, t.brace, t.squareBracket, t.angleBracket, t.punctuation], color: p.punctuation },
    { tag: [t.function(t.variableName), t.labelName], color: p.function },
    {
      tag: [t.number, t.changed, t.self, t.color, t.constant(t.name), t.standard(t.name), t.atom, t.bool, t.special(t.variableName)],
      color: p.number,
    },
    { tag: [t.annotation, t.modifier], color: p.annotation, fontStyle: 'italic' },
    { tag: [t.processingInstruction, t.inserted, t.special(t.string), t.regexp, t.string], color: p.string },
    { tag: t.meta, color: p.comment },
    { tag: [t.comment, t.docComment], color: p.comment, fontStyle: 'italic' },
    { tag: t.tagName, color: p.tagName },
    { tag: t.attributeName, color: p.attributeName },
    { tag: t.heading, color: p.heading, fontWeight: 'bold' },
    { tag: t.strong, color: p.strong, fontWeight: 'bold' },
    { tag: t.emphasis, color: p.emphasis, fontStyle: 'italic' },
    { tag: t.link, color: p.link, fontWeight: '500', textDecoration: 'underline', textUnderlinePosition: 'under' },
    { tag: t.url, color: p.url, textDecoration: 'underline', textUnderlineOffset: '2px' },
    { tag: [t.invalid, t.deleted], color: p.invalid },
    { tag: t.strikethrough, color: p.invalid, textDecoration: 'line-through' },
  ]);
}

/** The page's selection and match colours follow the editor's palette. */
function setPageColours(palette: EditorPalette): void {
  if (typeof document !== 'undefined') {
    // A property set on the root restyles the whole page, even to the value it had: set only what changed.
    const root = document.documentElement.style;
    const set = (name: string, value: string) => root.getPropertyValue(name) !== value && root.setProperty(name, value);
    set('--search-match-bg', palette.searchMatch);
    set('--selection-match-bg', palette.selectionMatch);
    set('--selection-match-border', palette.selectionMatchBorder);
    set('--ui-selection-bg', palette.selection);
    set('--ui-selection-fg', palette.foreground);
  }
}

/** The theme of one palette; applying it also sets the page's selection and match colours. */
export function editorTheme(palette: EditorPalette, dark: boolean): Extension {
  setPageColours(palette);
  const theme = EditorView.theme(
    {
      '&': { backgroundColor: palette.background, color: palette.foreground },
      '.cm-scroller': { fontFamily: 'var(--font-mono)', fontVariantLigatures: 'none' },
      '.cm-content': { caretColor: palette.caret },
      '.cm-cursor, .cm-dropCursor': { borderLeftColor: palette.caret },
      '&.cm-focused > .cm-scroller > .cm-selectionLayer .cm-selectionBackground, .cm-selectionBackground, .cm-content ::selection':
        { backgroundColor: palette.selection },
      '.cm-activeLine': { backgroundColor: palette.lineHighlight },
      '.cm-searchMatch': { backgroundColor: palette.searchMatch, outline: `1px solid ${palette.searchMatch}` },
      '.cm-searchMatch.cm-searchMatch-selected': {
        backgroundColor: palette.searchMatchSelected,
        outline: `1px solid ${palette.searchMatchSelected}`,
      },
      '.cm-searchMatch.cm-searchMatch-selected, .cm-searchMatch.cm-searchMatch-selected *': {
        color: palette.searchMatchSelectedText,
      },
      '.cm-selectionMatch': {
        backgroundColor: palette.selectionMatch,
        outline: `1px solid ${palette.selectionMatchBorder}`,
        borderRadius: '2px',
      },
      '.cm-gutters': { backgroundColor: palette.gutterBackground, color: palette.gutterForeground },
      '.cm-activeLineGutter': { backgroundColor: palette.lineHighlight },
    },
    { dark },
  );
  return [theme, syntaxHighlighting(highlightStyle(palette))];
}

export function isDarkMode(): boolean {
  return typeof document !== 'undefined' && document.documentElement.classList.contains('dark');
}

const built = new Map<boolean, Extension>();

export function currentEditorTheme(): Extension {
  const dark = isDarkMode();
  const palette = dark ? darkPalette : lightPalette;
  let theme = built.get(dark);
  if (!theme) built.set(dark, (theme = editorTheme(palette, dark)));
  else setPageColours(palette);
  return theme;
}
