// The language picker's search: a query finds languages by label, by id and by file extension ("ts", "yml").
import { languageOptions, type LanguageOption } from './options';

// The extensions the core's file-name detection maps to each language (without the dot).
const extensions: Record<string, readonly string[]> = {
  c: ['c', 'h'],
  clojure: ['clj', 'cljs', 'cljc', 'edn'],
  cpp: ['cpp', 'cxx', 'cc', 'hpp', 'hxx', 'hh'],
  csharp: ['cs'],
  css: ['css', 'less'],
  csv: ['csv', 'tsv'],
  dart: ['dart'],
  email: ['eml', 'mbox'],
  go: ['go'],
  html: ['html', 'htm', 'xhtml'],
  java: ['java'],
  javascript: ['js', 'mjs', 'cjs', 'jsx'],
  jinja: ['j2', 'jinja', 'jinja2'],
  jsonl: ['jsonl', 'ndjson'],
  json: ['json', 'jsonc', 'json5', 'geojson', 'webmanifest'],
  kotlin: ['kt', 'kts'],
  markdown: ['md', 'markdown', 'mdx'],
  objectivec: ['m'],
  objectivecpp: ['mm'],
  perl: ['pl', 'pm'],
  php: ['php', 'phtml'],
  powershell: ['ps1', 'psd1', 'psm1'],
  python: ['py', 'pyi', 'pyw'],
  ruby: ['rb'],
  rust: ['rs'],
  sass: ['sass'],
  scala: ['scala', 'sc', 'sbt'],
  scss: ['scss'],
  shell: ['sh', 'bash', 'zsh', 'fish', 'ksh'],
  cmd: ['bat', 'cmd'],
  sql: ['sql'],
  svelte: ['svelte'],
  swift: ['swift'],
  text: ['txt'],
  toml: ['toml'],
  typescript: ['ts', 'tsx', 'mts', 'cts'],
  vue: ['vue'],
  xml: ['xml', 'svg', 'plist', 'xsl', 'xslt', 'xsd'],
  yaml: ['yaml', 'yml'],
};

/**
 * The languages (without "auto") a query finds, best first: an exact id, label or extension, then a prefix of
 * one, then any other containing match; ties keep the list's order. An empty query gives the whole list.
 */
export function searchLanguages(query: string): LanguageOption[] {
  const q = query.trim().toLowerCase().replace(/^\./, '');
  const all = languageOptions.filter((o) => o.value !== 'auto');
  if (!q) return all;
  const rank = (o: LanguageOption): number => {
    const words = [o.value, o.label.toLowerCase(), ...(extensions[o.value] ?? [])];
    if (words.includes(q)) return 0;
    if (words.some((w) => w.startsWith(q))) return 1;
    return words.some((w) => w.includes(q)) ? 2 : 3;
  };
  return all
    .map((option, index) => ({ option, index, rank: rank(option) }))
    .filter((r) => r.rank < 3)
    .sort((a, b) => a.rank - b.rank || a.index - b.index)
    .map((r) => r.option);
}
