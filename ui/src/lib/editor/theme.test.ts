import { describe, expect, it } from 'vitest';
import { darkPalette, lightPalette } from './theme';

// WCAG 2 contrast of colours written #rrggbb or #rrggbbaa; a translucent colour is first laid over the one below.
type Rgb = [number, number, number];
function parse(hex: string): { rgb: Rgb; alpha: number } {
  const v = hex.replace('#', '');
  const byte = (i: number) => Number.parseInt(v.slice(i, i + 2), 16);
  return { rgb: [byte(0), byte(2), byte(4)], alpha: v.length === 8 ? byte(6) / 255 : 1 };
}
function over(top: string, below: Rgb): Rgb {
  const { rgb, alpha } = parse(top);
  return rgb.map((c, i) => c * alpha + below[i] * (1 - alpha)) as Rgb;
}
function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}
function contrast(a: Rgb, b: Rgb): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

describe.each([
  ['dark', darkPalette],
  ['light', lightPalette],
])('the %s palette', (_, palette) => {
  const editor = parse(palette.background).rgb;
  // The match as drawn on a plain line and on the cursor's line.
  const grounds = [editor, over(palette.lineHighlight, editor)].map((g) => over(palette.searchMatchSelected, g));

  // The token colours are made for the editor's background: inside the selected match every text, plain or
  // highlighted, takes the match's own text colour (the page test checks that the real window applies it).
  it('gives the text inside the selected match at least 4.5:1 on a plain line and on the cursor line', () => {
    const text = parse(palette.searchMatchSelectedText ?? palette.foreground).rgb;
    for (const ground of grounds) expect(contrast(text, ground)).toBeGreaterThanOrEqual(4.5);
  });
});
