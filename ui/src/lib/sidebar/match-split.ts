// A card cuts long texts at its right edge; a match far into a line or a name would go with the cut. The
// card shows the text before the first match apart, cut at its start instead, so the match stays in view.
import type { SearchFragment } from '$lib/files/files-service';

/** The text before the first match, and the fragments from that match on; no match: everything is `rest`. */
export function splitAtFirstMatch(fragments: readonly SearchFragment[]): { before: string; rest: SearchFragment[] } {
  const first = fragments.findIndex((f) => f.is_match);
  if (first <= 0) return { before: '', rest: [...fragments] };
  return { before: fragments.slice(0, first).map((f) => f.text).join(''), rest: fragments.slice(first) };
}
