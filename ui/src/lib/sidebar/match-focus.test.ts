import { describe, expect, it } from 'vitest';
import { focusNameOnMatch, focusOnMatch } from './match-focus';

const frags = (...parts: (string | [string])[]) =>
  parts.map((p) => (Array.isArray(p) ? { text: p[0], is_match: true } : { text: p, is_match: false }));
const shown = (f: { text: string; is_match: boolean }[]) => f.map((x) => (x.is_match ? `[${x.text}]` : x.text)).join('');

describe('focusOnMatch', () => {
  it.each([
    ['a match near the start stays whole', frags('let x = ', ['needle'], ' + 1'), 16, 'let x = [needle] + 1'],
    ['long context before the match is cut to the lead', frags('const veryLongVariableName = compute(', ['needle'], ')'), 10, '…= compute([needle])'],
    ['blanks at the cut are dropped', frags('aaaaaaaaaaaaaaaaaaaa     b ', ['x']), 4, '…b [x]'],
    ['context over several fragments, later matches kept', frags('0123456789', 'abcdef', ['m'], 'z', ['n']), 3, '…def[m]z[n]'],
    ['no match: unchanged', frags('only text'), 2, 'only text'],
    ['one character over the lead is not worth an ellipsis', frags('abcd', ['m']), 3, 'abcd[m]'],
    ['code points are not split', frags('😀😀😀😀😀😀', ['m']), 2, '…😀😀[m]'],
  ])('%s', (_name, fragments, lead, expected) => expect(shown(focusOnMatch(fragments, lead))).toBe(expected));
});

describe('focusNameOnMatch', () => {
  it('keeps short names whole and brings the match of a long one into view', () => {
    expect(shown(focusNameOnMatch(frags('notes-', ['todo'], '.md')))).toBe('notes-[todo].md');
    expect(shown(focusNameOnMatch(frags('quarterly-planning-meeting-', ['budget'], '.md')))).toBe('…g-meeting-[budget].md');
  });
});
