import { describe, expect, it } from 'vitest';
import { languageOptions, languageLabel } from './options';

describe('languageOptions', () => {
  it('lists auto and plain text first, then the other 42 languages by label', () => {
    expect(languageOptions).toHaveLength(44);
    expect(languageOptions.map((o) => o.label)).toEqual([
      'Auto Detect', 'Plain text', 'Angular', 'Batch', 'C', 'C#', 'C++', 'Clojure', 'CSS', 'CSV', 'Dart', 'Dockerfile',
      'Email', 'Go', 'HTML', 'Java', 'JavaScript', 'Jinja', 'JSON', 'JSON Lines', 'Kotlin', 'Markdown', 'Nginx',
      'Objective-C', 'Objective-C++', 'Perl', 'PHP', 'PowerShell', 'Prompt', 'Python', 'Ruby', 'Rust', 'Sass', 'Scala',
      'SCSS', 'Shell', 'SQL', 'Svelte', 'Swift', 'TOML', 'TypeScript', 'Vue', 'XML', 'YAML',
    ]);
    expect(languageOptions.slice(0, 4).map((o) => o.value)).toEqual(['auto', 'text', 'angular', 'cmd']);
    expect(new Set(languageOptions.map((o) => o.value)).size).toBe(44);
  });

  it('gives every language but auto an icon, shared by the pairs', () => {
    const icon = (id: string) => languageOptions.find((o) => o.value === id)!.icon;
    expect(icon('auto')).toBeUndefined();
    expect(languageOptions.filter((o) => o.value !== 'auto').every((o) => o.icon)).toBe(true);
    for (const [a, b] of [['xml', 'sql'], ['c', 'objectivec'], ['cpp', 'objectivecpp'], ['sass', 'scss'], ['json', 'jsonl']]) {
      expect(icon(a)).toBe(icon(b));
    }
    expect(icon('text')).not.toBe(icon('xml'));
  });

  it('names ids by their label', () => {
    expect(languageLabel('cmd')).toBe('Batch');
    expect(languageLabel('unknown')).toBe('unknown');
  });
});
