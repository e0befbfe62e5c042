// Single-colour language icons on a 24-unit grid, drawn in the current text colour. Languages without a
// drawn mark show a monogram in a rounded frame.

export type LanguageIcon = { paths: readonly string[] } | { monogram: string };

const document = 'M6 2.5h8l4.5 4.5v14.5H6z M14 2.5V7h4.5';
const frame = 'M3.5 3.5h17v17h-17z';

const mark = (...paths: string[]): LanguageIcon => ({ paths });
const monogram = (text: string): LanguageIcon => ({ monogram: text });

const icons: Record<string, LanguageIcon> = {
  text: mark(document, 'M8.5 11h7 M8.5 14h7 M8.5 17h4.5'),
  xml: mark(document, 'M10.5 11.5 8.5 14l2 2.5 M14 11.5l2 2.5-2 2.5'),
  shell: mark(frame, 'M7 9l3 3-3 3 M12 16h5'),
  email: mark('M3 5.5h18v13H3z', 'M3 6l9 7 9-7'),
  prompt: mark('M4 4.5h16v11H10l-4 4v-4H4z'),
  dockerfile: mark('M12 2.5 20.5 7v10L12 21.5 3.5 17V7z', 'M3.5 7 12 11.5 20.5 7 M12 11.5v10'),
  cmd: mark('M3 4.5l8-1.2v8.2H3z', 'M13 3l8-1.2v9.7h-8z', 'M3 12.5h8v8.2l-8-1.2z', 'M13 12.5h8v9.7l-8-1.2z'),
  angular: monogram('A'),
  c: monogram('C'),
  clojure: monogram('λ'),
  cpp: monogram('C+'),
  csharp: monogram('C#'),
  css: monogram('#'),
  csv: monogram(','),
  dart: monogram('Da'),
  go: monogram('Go'),
  html: monogram('<>'),
  java: monogram('Ja'),
  javascript: monogram('JS'),
  jinja: monogram('{%'),
  json: monogram('{}'),
  kotlin: monogram('K'),
  markdown: monogram('M↓'),
  nginx: monogram('N'),
  perl: monogram('Pl'),
  php: monogram('php'),
  powershell: monogram('>_'),
  python: monogram('Py'),
  ruby: monogram('Rb'),
  rust: monogram('Rs'),
  sass: monogram('S'),
  scala: monogram('Sc'),
  svelte: monogram('Sv'),
  swift: monogram('Sw'),
  toml: monogram('T'),
  typescript: monogram('TS'),
  vue: monogram('V'),
  yaml: monogram('Y'),
};

// Pairs that share one icon.
icons.sql = icons.xml;
icons.objectivec = icons.c;
icons.objectivecpp = icons.cpp;
icons.scss = icons.sass;
icons.jsonl = icons.json;

export function languageIcon(id: string): LanguageIcon | undefined {
  return icons[id];
}
