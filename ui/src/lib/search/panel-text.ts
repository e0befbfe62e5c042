// What the find panel says: the count and why a match button is disabled.
import type { FindReplaceState } from '$lib/stores/ui-state.svelte';

export type CountState = Pick<FindReplaceState, 'matchCount' | 'currentMatch' | 'searchError'>;

export function matchCountText({ matchCount, currentMatch, searchError }: CountState): string {
  if (searchError) return 'Regex error';
  if (matchCount > 0) return currentMatch !== 0 ? `${currentMatch}/${matchCount}` : `${matchCount}+`;
  return 'No results';
}

export interface MatchButtons {
  stepEnabled: boolean;
  replaceOneEnabled: boolean;
  replaceAllEnabled: boolean;
  /** Shown while the button is disabled. */
  stepTooltip: string;
  replaceOneTooltip: string;
  replaceAllTooltip: string;
}

/** `firstAnswerPending`: the find text has not had its first answer yet. */
export function matchButtons(
  state: Pick<FindReplaceState, 'findText' | 'replaceText' | 'matchCount' | 'searchError'>,
  firstAnswerPending: boolean,
): MatchButtons {
  const { findText, replaceText, matchCount, searchError } = state;
  const hasReplacement = replaceText !== '';
  const common = !findText
    ? 'Enter a search term'
    : firstAnswerPending
      ? 'Searching…'
      : searchError
        ? 'Fix the invalid regular expression'
        : undefined;
  const noMatches = matchCount === 0;
  return {
    stepEnabled: matchCount > 1,
    replaceOneEnabled: matchCount > 0 && hasReplacement,
    replaceAllEnabled: matchCount > 1 && hasReplacement,
    stepTooltip: common ?? (noMatches ? 'No matches' : 'Only one match'),
    replaceOneTooltip: common ?? (noMatches ? 'No matches to replace' : 'Enter replacement text'),
    replaceAllTooltip:
      common ?? (noMatches ? 'No matches to replace' : hasReplacement ? 'Only one match; use Replace' : 'Enter replacement text'),
  };
}
