// A small colour square before every colour literal in view.
import type { Extension, Range } from '@codemirror/state';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';

const COLOUR_LITERAL =
  /#(?:[0-9a-fA-F]{8}|[0-9a-fA-F]{6}|[0-9a-fA-F]{4}|[0-9a-fA-F]{3})\b|rgba?\s*\(\s*[\d.%]+\s*[,\s]\s*[\d.%]+\s*[,\s]\s*[\d.%]+(?:\s*[,/]\s*[\d.%]+)?\s*\)|hsla?\s*\(\s*[\d.]+(?:deg|rad|grad|turn)?\s*[,\s]\s*[\d.%]+%?\s*[,\s]\s*[\d.%]+%?(?:\s*[,/]\s*[\d.%]+)?\s*\)/gi;

const CACHE_LIMIT = 2_000;
const cache = new Map<string, string | null>();
let context: CanvasRenderingContext2D | null | undefined;

/** Called at every document switch: the next document's literals start afresh. */
export function clearSwatchCache(): void {
  cache.clear();
  context = undefined;
}

function canvasContext(): CanvasRenderingContext2D | null {
  if (context === undefined) {
    context = document.createElement('canvas').getContext('2d', { willReadFrequently: true }) ?? null;
  }
  return context;
}

/** The literal when the canvas accepts it as a colour. An invalid literal leaves the fill style as it
 *  was, so it is tried over two different starting colours: a colour gives the same result both times. */
export function colourOf(literal: string): string | null {
  const known = cache.get(literal);
  if (known !== undefined) return known;
  const ctx = canvasContext();
  let result: string | null = null;
  if (ctx) {
    ctx.fillStyle = '#000000';
    ctx.fillStyle = literal;
    const first = String(ctx.fillStyle);
    ctx.fillStyle = '#ffffff';
    ctx.fillStyle = literal;
    if (String(ctx.fillStyle) === first) result = literal;
  }
  if (cache.size >= CACHE_LIMIT) cache.clear();
  cache.set(literal, result);
  return result;
}

class SwatchWidget extends WidgetType {
  constructor(readonly colour: string) {
    super();
  }
  eq(other: SwatchWidget): boolean {
    return other.colour === this.colour;
  }
  toDOM(): HTMLElement {
    const swatch = document.createElement('span');
    swatch.className = 'cm-color-swatch';
    swatch.setAttribute('aria-label', `Color: ${this.colour}`);
    const fill = document.createElement('span');
    fill.className = 'cm-color-swatch-fill';
    fill.style.backgroundColor = this.colour;
    swatch.appendChild(fill);
    return swatch;
  }
  ignoreEvent(): boolean {
    return true;
  }
}

function buildSwatches(view: EditorView): DecorationSet {
  const marks: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    const text = view.state.doc.sliceString(from, to);
    for (const match of text.matchAll(COLOUR_LITERAL)) {
      const colour = colourOf(match[0]);
      if (colour) marks.push(Decoration.widget({ widget: new SwatchWidget(colour), side: -1 }).range(from + match.index));
    }
  }
  return Decoration.set(marks, true);
}

const swatchPlugin = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = buildSwatches(view);
    }
    update(update: ViewUpdate) {
      if (update.docChanged || update.viewportChanged) this.decorations = buildSwatches(update.view);
    }
  },
  { decorations: (plugin) => plugin.decorations },
);

const swatchTheme = EditorView.baseTheme({
  '.cm-color-swatch': {
    display: 'inline-block',
    position: 'relative',
    width: '0.8em',
    height: '0.8em',
    marginRight: '4px',
    borderRadius: '2px',
    border: '1px solid var(--border)',
    verticalAlign: 'middle',
    top: '-0.05em',
    overflow: 'hidden',
    pointerEvents: 'none',
    userSelect: 'none',
    backgroundColor: '#e8e8e8',
    backgroundImage:
      'linear-gradient(45deg, #b0b0b0 25%, transparent 25%, transparent 75%, #b0b0b0 75%), ' +
      'linear-gradient(45deg, #b0b0b0 25%, transparent 25%, transparent 75%, #b0b0b0 75%)',
    backgroundSize: '12px 12px',
    backgroundPosition: '0 0, 6px 6px',
  },
  '.cm-color-swatch-fill': { position: 'absolute', inset: '0' },
});

export function colorSwatches(): Extension {
  return [swatchPlugin, swatchTheme];
}
