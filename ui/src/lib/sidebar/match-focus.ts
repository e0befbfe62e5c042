// A card cuts long texts at its right edge; a match far into a line or a name would be cut away with them.
// These cuts keep a little of the text before the first match and drop the rest, so the match shows.
import type { SearchFragment } from '$lib/files/files-service';

export const LINE_LEAD = 16;
export const NAME_LEAD = 10;
/** Names up to this length are shown whole: the card's width holds them. */
export const NAME_WHOLE = 24;

/**
 * The fragments with the text before the first match cut to its last `lead` characters behind an ellipsis
 * (whole code points; blanks at the cut are dropped). Fragments without a match come back as they are.
 */
export function focusOnMatch(fragments: readonly SearchFragment[], lead: number): SearchFragment[] {
  const first = fragments.findIndex((f) => f.is_match);
  if (first < 0) return [...fragments];
  const before = Array.from(fragments.slice(0, first).map((f) => f.text).join(''));
  if (before.length <= lead + 1) return [...fragments];
  const kept = before.slice(before.length - lead).join('').trimStart();
  return [{ text: `…${kept}`, is_match: false }, ...fragments.slice(first)];
}

/** A file name's fragments: short names whole, long ones with their match brought into view. */
export function focusNameOnMatch(fragments: readonly SearchFragment[]): SearchFragment[] {
  const length = fragments.reduce((n, f) => n + Array.from(f.text).length, 0);
  return length <= NAME_WHOLE ? [...fragments] : focusOnMatch(fragments, NAME_LEAD);
}
