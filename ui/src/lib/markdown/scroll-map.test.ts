import { describe, expect, it } from 'vitest';
import { approach, buildAnchors, editorOffset, editorPosition, editorToPreview, previewToEditor, type LineGeometry } from './scroll-map';

describe('anchors', () => {
  it('maps marked lines to preview fractions, dropping bad marks and near-duplicates', () => {
    const anchors = buildAnchors(
      [
        { line: '51', top: 500 },
        { line: '1', top: 0 },
        { line: 'x', top: 10 },
        { line: '0', top: 10 },
        { line: '101', top: 10 },
        { line: null, top: 10 },
        { line: '51', top: 550 },
        { line: '26', top: 100 },
      ],
      100,
      1000,
    );
    expect(anchors).toEqual([
      { linePercent: 0, previewFraction: 0 },
      { linePercent: 0.25, previewFraction: 0.1 },
      { linePercent: 0.5, previewFraction: 0.55 },
      { linePercent: 1, previewFraction: 1 },
    ]);
  });

  it('has none when the preview cannot scroll', () => {
    expect(buildAnchors([{ line: '1', top: 0 }], 10, 0)).toEqual([]);
  });
});

// The plain reading of the rule: every valid mark an anchor, sorted by line, one per thousandth of the lines.
function plainAnchors(marks: { line: string | null; top: number }[], lineCount: number, range: number) {
  if (!(range > 0) || lineCount < 1) return [];
  const clamp = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);
  const raw = [{ linePercent: 0, previewFraction: 0 }];
  for (const { line, top } of marks) {
    if (line === null || !/^\s*[+-]?\d+\s*$/.test(line)) continue;
    const n = Number.parseInt(line, 10);
    if (n >= 1 && n <= lineCount) raw.push({ linePercent: clamp((n - 1) / lineCount), previewFraction: clamp(top / range) });
  }
  raw.push({ linePercent: 1, previewFraction: 1 });
  raw.sort((a, b) => a.linePercent - b.linePercent);
  const result: typeof raw = [];
  for (const anchor of raw) {
    const last = result.at(-1);
    if (!last || anchor.linePercent > last.linePercent + 0.001) result.push(anchor);
    else if (last.linePercent !== 0 && anchor.previewFraction > last.previewFraction) result[result.length - 1] = anchor;
  }
  return result;
}

describe('anchors of many marks', () => {
  it('are those of the plain rule, in line order or not, with odd marks among them', () => {
    let seed = 7;
    const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
    const odd = [null, '', ' 12 ', '+3', '-4', '1e3', '007', '12a', '99999999999999999', '0', '١٢'];
    for (const [count, inOrder] of [[50, true], [50, false], [20000, true], [20000, false]] as const) {
      const lineCount = count * 3;
      const marks = Array.from({ length: count }, (_, i) => {
        const line = random() < 0.05 ? odd[Math.floor(random() * odd.length)] : String(inOrder ? i * 3 + 1 : 1 + Math.floor(random() * lineCount * 1.1));
        return { line, top: inOrder ? i * 20 + random() * 10 : random() * count * 20 };
      });
      expect(buildAnchors(marks, lineCount, count * 20)).toEqual(plainAnchors(marks, lineCount, count * 20));
    }
  });
});

describe('mapping', () => {
  const anchors = buildAnchors([{ line: '26', top: 100 }, { line: '51', top: 500 }], 100, 1000);

  it('interpolates between neighbouring blocks both ways and round-trips', () => {
    expect(editorToPreview(anchors, 0.375)).toBeCloseTo(0.3);
    expect(previewToEditor(anchors, 0.3)).toBeCloseTo(0.375);
    expect(editorToPreview(anchors, 0.75)).toBeCloseTo(0.75);
    for (const p of [0, 0.1, 0.25, 0.4, 0.5, 0.9, 1]) expect(previewToEditor(anchors, editorToPreview(anchors, p))).toBeCloseTo(p);
  });

  it('is monotonic so the following side never turns back', () => {
    let last = -1;
    for (let p = 0; p <= 1; p += 0.01) {
      const f = editorToPreview(anchors, p);
      expect(f).toBeGreaterThanOrEqual(last);
      last = f;
    }
  });
});

describe('editor geometry', () => {
  // 10 lines of 20 px; 200 px of content in a 100 px view.
  const geometry: LineGeometry = {
    lineCount: 10,
    scrollRange: 100,
    lineTop: (n) => (n - 1) * 20,
    lineAt: (offset) => Math.min(10, Math.floor(offset / 20) + 1),
  };

  it('gives the position of a scroll offset and the offset of a position', () => {
    expect(editorPosition(geometry, 0)).toBe(0);
    expect(editorPosition(geometry, 30)).toBeCloseTo(0.15);
    expect(editorOffset(geometry, 0.15)).toBeCloseTo(30);
    expect(editorOffset(geometry, 1)).toBe(100);
    expect(editorPosition({ ...geometry, lineCount: 1 }, 50)).toBe(0);
    expect(editorOffset({ ...geometry, scrollRange: 0 }, 0.5)).toBe(0);
  });

  it('approaches by a quarter and snaps within half a pixel', () => {
    expect(approach(0, 100)).toBe(25);
    expect(approach(99.6, 100)).toBe(100);
    let at = 0;
    let steps = 0;
    while (at !== 100 && steps < 100) (at = approach(at, 100)), steps++;
    expect(at).toBe(100);
    expect(steps).toBeLessThan(40);
  });
});
