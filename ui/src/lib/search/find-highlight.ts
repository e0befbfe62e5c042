// Highlights the matches of the editor's search query in the visible part of the text. The editor
// component draws its own highlights only while its built-in panel is open, which ours replaces.
import { RangeSetBuilder, StateEffect, StateField, type Extension } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import { getSearchQuery } from '@codemirror/search';

const match = Decoration.mark({ class: 'cm-searchMatch' });
const selectedMatch = Decoration.mark({ class: 'cm-searchMatch cm-searchMatch-selected' });
// Lines looked at around the visible ones, so that a multi-line match across the edge still shows.
const MARGIN = 250;

function highlights(view: EditorView): DecorationSet {
  const query = getSearchQuery(view.state);
  if (!query.valid) return Decoration.none;
  const { state } = view;
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const visible of view.visibleRanges) {
    const from = state.doc.lineAt(visible.from);
    const to = state.doc.lineAt(visible.to);
    const start = state.doc.line(Math.max(1, from.number - MARGIN)).from;
    const end = state.doc.line(Math.min(state.doc.lines, to.number + MARGIN)).to;
    const cursor = query.getCursor(state, Math.max(start, last), end);
    for (let next = cursor.next(); !next.done; next = cursor.next()) {
      const { from: a, to: b } = next.value;
      if (a < last || a === b) continue;
      const selected = state.selection.ranges.some((r) => r.from === a && r.to === b);
      builder.add(a, b, selected ? selectedMatch : match);
      last = b;
    }
  }
  return builder.finish();
}

const highlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = highlights(view);
    }
    update(update: ViewUpdate) {
      const queryChanged = getSearchQuery(update.startState) !== getSearchQuery(update.state);
      if (queryChanged || update.docChanged || update.selectionSet || update.viewportChanged) {
        this.decorations = highlights(update.view);
      }
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

// Marks a state that already carries the highlighter, so that it is added once per editor state.
const installed = StateField.define<true>({ create: () => true, update: (v) => v });

const findHighlight: Extension = [installed, highlighter];

/** The effect that adds the highlighter to an editor that lacks it, if any. */
export function findHighlightEffects(view: EditorView): StateEffect<unknown>[] {
  return view.state.field(installed, false) === undefined ? [StateEffect.appendConfig.of(findHighlight)] : [];
}
