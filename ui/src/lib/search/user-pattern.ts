// The user's regular expression with \w \W \d \D \s \S given their Unicode meaning, spelled the same
// way as the core spells it, so that the editor's search and the core's count run one pattern.
const WORD = '\\p{L}\\p{M}\\p{N}_';
const SPACE = '\\t\\n\\x0B\\f\\r\\p{Z}\uFEFF';

export function translateUserPattern(pattern: string): string {
  let out = '';
  let inClass = false;
  let classStart = 0; // index in `pattern` just after "[" or "[^"
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '\\' && i + 1 < pattern.length) {
      const e = pattern[++i];
      switch (e) {
        case 'w': out += inClass ? WORD : `[${WORD}]`; break;
        case 'W': out += inClass ? '\\W' : `[^${WORD}]`; break;
        case 'd': out += '\\p{Nd}'; break;
        case 'D': out += '\\P{Nd}'; break;
        case 's': out += inClass ? SPACE : `[${SPACE}]`; break;
        case 'S': out += inClass ? '\\S' : `[^${SPACE}]`; break;
        default: out += '\\' + e;
      }
      continue;
    }
    out += c;
    if (!inClass && c === '[') {
      inClass = true;
      if (pattern[i + 1] === '^') out += pattern[++i];
      classStart = i + 1;
    } else if (inClass && c === ']' && i !== classStart) {
      inClass = false;
    }
  }
  return out;
}
