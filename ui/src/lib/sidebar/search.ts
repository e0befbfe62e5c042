// The rules of the sidebar search that the list and the cards share: the order of results, the hit badge
// and the matched lines a card shows.
import type { SearchResult } from '$lib/files/files-service';
import { commandMessage, isErrorKind } from '$lib/platform/bridge';
import { compareRecords, type SortMode } from './library';

export const SEARCH_DELAY_MS = 120;
export const MAX_MATCHED_LINES = 5;

/** Best score first; the sort mode only breaks ties. */
export function sortSearchResults(results: readonly SearchResult[], mode: SortMode): SearchResult[] {
  const tieBreak = compareRecords(mode);
  return [...results].sort((a, b) => b.final_score - a.final_score || tieBreak(a, b));
}

/** "1 hit", "3 hits"; nothing for no hits. */
export function hitLabel(count: number): string {
  if (!(count > 0)) return '';
  return count === 1 ? '1 hit' : `${count} hits`;
}

/** The lines a card draws and the label of the row that stands for the rest ("" when none are left). */
export function matchedLinesView(lines: SearchResult['matched_lines']): { lines: SearchResult['matched_lines']; more: string } {
  const rest = Math.max(lines.length - MAX_MATCHED_LINES, 0);
  return { lines: lines.slice(0, MAX_MATCHED_LINES), more: rest ? `+${rest} more line${rest === 1 ? '' : 's'}` : '' };
}

/** The message a failed search leaves in the list: the core's text; a cancelled search leaves none. */
export function searchFailureText(error: unknown): string | undefined {
  if (isErrorKind(error, 'cancelled')) return undefined;
  return commandMessage(error) || 'Failed to search files.';
}
