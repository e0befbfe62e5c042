// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { clearSwatchCache, colorSwatches, colourOf } from './colour-swatches';

// jsdom has no canvas; this one accepts what the test calls a colour and otherwise keeps its fill style.
function fakeCanvas(accepts: (literal: string) => boolean) {
  const tried: string[] = [];
  const ctx = {
    style: '#000000',
    get fillStyle() {
      return this.style;
    },
    set fillStyle(value: string) {
      tried.push(value);
      if (accepts(value)) this.style = value.toLowerCase();
    },
  };
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(ctx as never);
  return tried;
}

const swatchesOf = (doc: string) => {
  const view = new EditorView({ state: EditorState.create({ doc, extensions: colorSwatches() }) });
  const labels = [...view.contentDOM.querySelectorAll('.cm-color-swatch')].map((s) => s.getAttribute('aria-label'));
  view.destroy();
  return labels;
};

beforeEach(() => clearSwatchCache());
afterEach(() => vi.restoreAllMocks());

describe('colorSwatches', () => {
  it.each([
    ['short hex', 'a { color: #fff; }', ['Color: #fff']],
    ['hex with alpha', 'x = "#ffffff80"', ['Color: #ffffff80']],
    ['rgb with commas', 'rgb(10, 20, 30) and rgb(0, 0, 0)', ['Color: rgb(10, 20, 30)', 'Color: rgb(0, 0, 0)']],
    ['hsl with an angle and blanks', 'hsl(120deg 50% 50%)', ['Color: hsl(120deg 50% 50%)']],
    ['not hex digits', '#ggg', []],
    ['hex inside a longer word', '#abcdefg1', []],
    ['across lines', '#123\n\nrgba(1, 2, 3, 0.5)', ['Color: #123', 'Color: rgba(1, 2, 3, 0.5)']],
  ])('%s', (_name, doc, expected) => {
    fakeCanvas((v) => !v.startsWith('#ggg'));
    expect(swatchesOf(doc)).toEqual(expected);
  });

  it('draws no swatch for a literal the canvas refuses, and asks the canvas once per literal', () => {
    const tried = fakeCanvas((v) => !v.startsWith('rgb(999'));
    expect(swatchesOf('rgb(999, 0, 0) rgb(999, 0, 0) #abc')).toEqual(['Color: #abc']);
    expect(tried.filter((v) => v === 'rgb(999, 0, 0)')).toHaveLength(2);
    expect(colourOf('rgb(999, 0, 0)')).toBeNull();
    expect(tried.filter((v) => v === 'rgb(999, 0, 0)')).toHaveLength(2);
  });

  it('places the swatch before the literal and keeps it out of the text', () => {
    fakeCanvas(() => true);
    const view = new EditorView({ state: EditorState.create({ doc: 'c: #abc', extensions: colorSwatches() }) });
    const line = view.contentDOM.querySelector('.cm-line')!;
    expect(line.textContent).toBe('c: #abc');
    expect(view.posAtDOM(line.querySelector('.cm-color-swatch')!)).toBe(3);
    view.destroy();
  });
});
