// The page's list of languages: "auto", "text", then every other language id sorted by its label.
import { languageIcon, type LanguageIcon } from './icons';

export interface LanguageOption {
  value: string;
  label: string;
  icon: LanguageIcon | undefined;
}

const labels: Record<string, string> = {
  angular: 'Angular',
  c: 'C',
  clojure: 'Clojure',
  cpp: 'C++',
  csharp: 'C#',
  css: 'CSS',
  csv: 'CSV',
  dart: 'Dart',
  dockerfile: 'Dockerfile',
  email: 'Email',
  go: 'Go',
  html: 'HTML',
  java: 'Java',
  javascript: 'JavaScript',
  jinja: 'Jinja',
  jsonl: 'JSON Lines',
  json: 'JSON',
  kotlin: 'Kotlin',
  markdown: 'Markdown',
  nginx: 'Nginx',
  objectivec: 'Objective-C',
  objectivecpp: 'Objective-C++',
  perl: 'Perl',
  php: 'PHP',
  powershell: 'PowerShell',
  prompt: 'Prompt',
  python: 'Python',
  ruby: 'Ruby',
  rust: 'Rust',
  sass: 'Sass',
  scala: 'Scala',
  scss: 'SCSS',
  shell: 'Shell',
  cmd: 'Batch',
  sql: 'SQL',
  svelte: 'Svelte',
  swift: 'Swift',
  toml: 'TOML',
  typescript: 'TypeScript',
  vue: 'Vue',
  xml: 'XML',
  yaml: 'YAML',
};

export const languageOptions: readonly LanguageOption[] = [
  { value: 'auto', label: 'Auto Detect', icon: undefined },
  { value: 'text', label: 'Plain text', icon: languageIcon('text') },
  ...Object.entries(labels)
    .map(([value, label]) => ({ value, label, icon: languageIcon(value) }))
    .sort((a, b) => a.label.localeCompare(b.label)),
];

export function languageLabel(id: string): string {
  return languageOptions.find((o) => o.value === id)?.label ?? id;
}
