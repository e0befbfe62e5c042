// The mapping between a place in the document (a fraction of its lines) and the preview's scroll position,
// through the blocks the core marked with their source line.

export interface ScrollAnchor {
  linePercent: number;
  previewFraction: number;
}

const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

/** Anchors from the marked blocks (`line` as the mark reads, `top` the block's offset in the preview's content). */
/** Marks as two columns: the line each mark reads (`NaN` when it reads none) and its top. A large preview
 *  has tens of thousands of marks and keeps about a thousand anchors, so no object is made per mark. */
export class MarkColumns {
  lines: Float64Array;
  tops: Float64Array;
  length = 0;

  constructor(capacity = 64) {
    this.lines = new Float64Array(Math.max(1, capacity));
    this.tops = new Float64Array(Math.max(1, capacity));
  }

  push(line: number, top: number): void {
    if (this.length === this.lines.length) {
      const lines = new Float64Array(this.length * 2);
      const tops = new Float64Array(this.length * 2);
      lines.set(this.lines);
      tops.set(this.tops);
      this.lines = lines;
      this.tops = tops;
    }
    this.lines[this.length] = line;
    this.tops[this.length++] = top;
  }

  /** Every mark of `other`, its tops moved by `shift`. */
  append(other: MarkColumns, shift: number): void {
    for (let i = 0; i < other.length; i++) this.push(other.lines[i], other.tops[i] + shift);
  }
}

/** The line a mark's `data-line` reads; the plain digits every mark of the core has are read without a pattern. */
export function markedLine(line: string | null): number {
  if (line === null) return NaN;
  if (line.length > 0 && line.length < 16) {
    let n = 0;
    for (let i = 0; i < line.length; i++) {
      const digit = line.charCodeAt(i) - 48;
      if (digit < 0 || digit > 9) {
        n = -1;
        break;
      }
      n = n * 10 + digit;
    }
    if (n >= 0) return n;
  }
  return /^\s*[+-]?\d+\s*$/.test(line) ? Number.parseInt(line, 10) : NaN;
}

export function anchorsFromColumns(marks: MarkColumns, lineCount: number, scrollRange: number): ScrollAnchor[] {
  if (!(scrollRange > 0) || lineCount < 1) return [];
  const { lines, tops, length } = marks;
  const at = (i: number) => clamp01((lines[i] - 1) / lineCount);
  const valid = (i: number) => lines[i] >= 1 && lines[i] <= lineCount;
  // The marks come in line order; only when they do not are they put in it (a stable sort).
  let order: number[] | undefined;
  for (let i = 0, last = 0; i < length; i++) {
    if (!valid(i)) continue;
    if (at(i) < last) {
      order = [];
      for (let j = 0; j < length; j++) if (valid(j)) order.push(j);
      order.sort((a, b) => at(a) - at(b));
      break;
    }
    last = at(i);
  }
  // One anchor per thousandth of the lines, the lowest in the preview of those close together; the one
  // at the top stays. Anchors made here are changed in place rather than made anew for each mark.
  const result: ScrollAnchor[] = [];
  const add = (linePercent: number, previewFraction: number) => {
    const last = result[result.length - 1];
    if (!last || linePercent > last.linePercent + 0.001) result.push({ linePercent, previewFraction });
    else if (last.linePercent !== 0 && previewFraction > last.previewFraction) {
      last.linePercent = linePercent;
      last.previewFraction = previewFraction;
    }
  };
  add(0, 0);
  if (order) for (const i of order) add(at(i), clamp01(tops[i] / scrollRange));
  else for (let i = 0; i < length; i++) if (valid(i)) add(at(i), clamp01(tops[i] / scrollRange));
  add(1, 1);
  return result;
}

export function buildAnchors(marks: { line: string | null; top: number }[], lineCount: number, scrollRange: number): ScrollAnchor[] {
  const columns = new MarkColumns(marks.length);
  for (const { line, top } of marks) columns.push(markedLine(line), top);
  return anchorsFromColumns(columns, lineCount, scrollRange);
}

type Key = keyof ScrollAnchor;

function interpolate(anchors: ScrollAnchor[], value: number, from: Key, to: Key): number {
  if (anchors.length === 0) return clamp01(value);
  const v = clamp01(value);
  const first = anchors[0];
  const last = anchors[anchors.length - 1];
  if (v <= first[from]) return first[from] === 0 ? first[to] : clamp01((v / first[from]) * first[to]);
  if (v >= last[from]) {
    const span = 1 - last[from] || 1;
    return clamp01(last[to] + ((v - last[from]) / span) * (1 - last[to]));
  }
  let lo = 0;
  let hi = anchors.length - 1;
  while (hi - lo > 1) {
    const mid = (lo + hi) >> 1;
    if (anchors[mid][from] <= v) lo = mid;
    else hi = mid;
  }
  const a = anchors[lo];
  const b = anchors[hi];
  const span = b[from] - a[from] || 1;
  return clamp01(a[to] + ((v - a[from]) / span) * (b[to] - a[to]));
}

export const editorToPreview = (anchors: ScrollAnchor[], position: number) =>
  interpolate(anchors, position, 'linePercent', 'previewFraction');
export const previewToEditor = (anchors: ScrollAnchor[], fraction: number) =>
  interpolate(anchors, fraction, 'previewFraction', 'linePercent');

/** The editor's line geometry: the top of line n (1-based) in scroll coordinates, and the scroll range. */
export interface LineGeometry {
  lineCount: number;
  /** Up to where the last line meets the bottom of the view (not into the blank space past it). */
  scrollRange: number;
  lineTop(line: number): number;
  /** The line whose block holds the vertical offset. */
  lineAt(offset: number): number;
}

/** Where the editor stands as a fraction of the document's lines. */
export function editorPosition(geometry: LineGeometry, scrollTop: number): number {
  const { lineCount } = geometry;
  if (lineCount <= 1) return 0;
  const line = geometry.lineAt(scrollTop);
  const top = geometry.lineTop(line);
  const next = line < lineCount ? geometry.lineTop(line + 1) : geometry.scrollRange;
  const height = Math.max(1, next - top);
  const fraction = clamp01((scrollTop - top) / height);
  return clamp01((line - 1 + fraction) / lineCount);
}

/** The editor's scroll offset for a fraction of the document's lines. */
export function editorOffset(geometry: LineGeometry, position: number): number {
  const { lineCount, scrollRange } = geometry;
  if (lineCount <= 1 || !(scrollRange > 0)) return 0;
  const exact = clamp01(position) * lineCount;
  const index = Math.min(lineCount - 1, Math.floor(exact));
  const fraction = exact - index;
  const line = index + 1;
  const top = geometry.lineTop(line);
  const next = line < lineCount ? geometry.lineTop(line + 1) : scrollRange;
  return Math.min(scrollRange, Math.max(0, top + fraction * (next - top)));
}

export const APPROACH = 0.25;
export const SNAP_PX = 0.5;

/** One animation step of the following side: a quarter of the way, or the target when it is close. */
export function approach(current: number, target: number): number {
  const remaining = target - current;
  return Math.abs(remaining) < SNAP_PX ? target : current + remaining * APPROACH;
}
