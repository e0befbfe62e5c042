// JSON documents: index badges before array elements, and fold placeholders that say what they hide.
import { Prec, type EditorState, type Extension, type Range } from '@codemirror/state';
import { codeFolding, syntaxTree } from '@codemirror/language';
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from '@codemirror/view';
import type { SyntaxNode } from '@lezer/common';

const BADGES_PER_ARRAY = 200;
const PREVIEW_SCAN = 100;
const PREVIEW_PAIRS = 2;
const PREVIEW_STRING = 20;
const FOLD_TOOLTIP_DELAY_MS = 250;

const PUNCTUATION = new Set(['[', ']', ',']);
const VALUE_KINDS = new Set(['Object', 'Array', 'String', 'Number', 'True', 'False', 'Null']);

class IndexBadge extends WidgetType {
  constructor(readonly index: number) {
    super();
  }
  eq(other: IndexBadge): boolean {
    return other.index === this.index;
  }
  toDOM(): HTMLElement {
    const badge = document.createElement('span');
    badge.className = 'cm-json-array-index';
    badge.textContent = String(this.index);
    return badge;
  }
}

function buildBadges(view: EditorView): DecorationSet {
  const tree = syntaxTree(view.state);
  const marks: Range<Decoration>[] = [];
  for (const { from, to } of view.visibleRanges) {
    tree.iterate({
      from,
      to,
      enter: (ref) => {
        if (ref.name !== 'Array') return;
        let index = 0;
        let placed = 0;
        for (let child = ref.node.firstChild; child && placed < BADGES_PER_ARRAY; child = child.nextSibling) {
          if (PUNCTUATION.has(child.name) || child.type.isError) continue;
          if (child.from >= from && child.from < to) {
            marks.push(Decoration.widget({ widget: new IndexBadge(index), side: -1 }).range(child.from));
            placed++;
          }
          index++;
        }
      },
    });
  }
  return Decoration.set(marks, true);
}

export function jsonArrayIndexBadges(): Extension {
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = buildBadges(view);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged || syntaxTree(update.startState) !== syntaxTree(update.state)) {
          this.decorations = buildBadges(update.view);
        }
      }
    },
    { decorations: (p) => p.decorations },
  );
  return [plugin, badgeTheme];
}

const badgeTheme = EditorView.baseTheme({
  '.cm-json-array-index': {
    display: 'inline-flex',
    alignItems: 'center',
    justifyContent: 'center',
    whiteSpace: 'nowrap',
    marginRight: '0.55em',
    padding: '0.08em 0.42em',
    borderRadius: '0.4em',
    color: 'var(--cm-hint-color, #888)',
    backgroundColor: 'var(--cm-hint-bg, rgba(128, 128, 128, 0.1))',
    fontSize: '0.84em',
    fontWeight: '500',
    lineHeight: '1.2',
    userSelect: 'none',
    cursor: 'default',
    transition: 'color 0.15s, background-color 0.15s',
  },
  '.cm-json-array-index:hover': { backgroundColor: 'var(--cm-hint-bg-hover, rgba(128, 128, 128, 0.2))' },
  '.cm-json-fold-tooltip': {
    position: 'absolute',
    zIndex: '100',
    transform: 'translate(-50%, -100%)',
    padding: '2px 6px',
    borderRadius: '4px',
    whiteSpace: 'nowrap',
    pointerEvents: 'none',
    fontSize: '0.85em',
    color: 'var(--popover-foreground, inherit)',
    backgroundColor: 'var(--popover, #333)',
    border: '1px solid var(--border)',
  },
});

export interface FoldPreview {
  text: string;
  tooltip: string;
}

function countOf(node: SyntaxNode, counts: (child: SyntaxNode) => boolean): number | '100+' {
  let count = 0;
  for (let child = node.firstChild; child; child = child.nextSibling) {
    if (!counts(child)) continue;
    if (++count >= PREVIEW_SCAN) return '100+';
  }
  return count;
}

function valuePreview(state: EditorState, value: SyntaxNode | null): string {
  if (!value) return '';
  if (value.name === 'Object') return '{…}';
  if (value.name === 'Array') return '[…]';
  const text = state.sliceDoc(value.from, value.to);
  if (value.name === 'String' && text.length > PREVIEW_STRING) return `${text.slice(0, PREVIEW_STRING)}…`;
  return text;
}

function pairOf(state: EditorState, property: SyntaxNode): string {
  const name = property.getChild('PropertyName');
  const key = name ? state.sliceDoc(name.from, name.to).replace(/^"|"$/g, '') : '';
  let value: SyntaxNode | null = null;
  for (let child = property.lastChild; child && !value; child = child.prevSibling) {
    if (VALUE_KINDS.has(child.name)) value = child;
  }
  return `${key}: ${valuePreview(state, value)}`;
}

/** What the placeholder of a fold starting at `from` shows; a fold starts right behind its opening bracket. */
export function foldPreviewAt(state: EditorState, from: number): FoldPreview {
  let node: SyntaxNode | null = syntaxTree(state).resolveInner(from, -1);
  while (node && node.name !== 'Array' && node.name !== 'Object') node = node.parent;
  if (node?.name === 'Array') {
    const count = countOf(node, (child) => VALUE_KINDS.has(child.name));
    return { text: `… ${count}`, tooltip: `Click to unfold (${count === 1 ? '1 item' : `${count} items`})` };
  }
  if (node?.name === 'Object') {
    const count = countOf(node, (child) => child.name === 'Property');
    const pairs: string[] = [];
    for (let child = node.firstChild; child && pairs.length < PREVIEW_PAIRS; child = child.nextSibling) {
      if (child.name === 'Property') pairs.push(pairOf(state, child));
    }
    const more = pairs.length === PREVIEW_PAIRS || count === '100+' ? ', …' : ' ';
    return { text: ` ${pairs.join(', ')}${more}`, tooltip: `Click to unfold (${count} ${count === 1 ? 'key' : 'keys'})` };
  }
  return { text: '…', tooltip: 'Click to unfold' };
}

function showTooltipAfterDelay(view: EditorView, placeholder: HTMLElement, text: string): void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let tooltip: HTMLElement | undefined;
  const hide = () => {
    clearTimeout(timer);
    tooltip?.remove();
    tooltip = undefined;
  };
  placeholder.addEventListener('mouseenter', () => {
    hide();
    timer = setTimeout(() => {
      if (!placeholder.isConnected) return;
      const box = placeholder.getBoundingClientRect();
      const outer = view.dom.getBoundingClientRect();
      tooltip = document.createElement('div');
      tooltip.className = 'cm-json-fold-tooltip';
      tooltip.textContent = text;
      tooltip.style.left = `${box.left - outer.left + box.width / 2}px`;
      tooltip.style.top = `${box.top - outer.top - 4}px`;
      view.dom.appendChild(tooltip);
    }, FOLD_TOOLTIP_DELAY_MS);
  });
  placeholder.addEventListener('mouseleave', hide);
  placeholder.addEventListener('click', hide);
}

export function jsonFoldPreview(): Extension {
  return Prec.highest(
    codeFolding({
      preparePlaceholder: (state, range) => foldPreviewAt(state, range.from),
      placeholderDOM: (view, onclick, prepared: FoldPreview | null) => {
        const preview = prepared ?? { text: '…', tooltip: 'Click to unfold' };
        const placeholder = document.createElement('span');
        placeholder.className = 'cm-foldPlaceholder';
        placeholder.setAttribute('role', 'button');
        placeholder.textContent = preview.text;
        placeholder.setAttribute('data-tooltip', preview.tooltip);
        placeholder.setAttribute('aria-label', preview.tooltip);
        placeholder.onclick = onclick;
        showTooltipAfterDelay(view, placeholder, preview.tooltip);
        return placeholder;
      },
    }),
  );
}

export function jsonExtras(): Extension {
  return [jsonArrayIndexBadges(), jsonFoldPreview()];
}
