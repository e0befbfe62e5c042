import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

// The theme script runs inline before any module loads, so it is tested as the exact text the page ships.
const html = readFileSync(new URL('./app.html', import.meta.url), 'utf8');
const themeScript = /<script>([\s\S]*?)<\/script>/.exec(html)![1];

function runThemeScript(stored: string | null | Error, systemDark: boolean, initiallyDark = false, seeded?: string) {
  const classes = new Set<string>(initiallyDark ? ['dark'] : []);
  const window = {
    __TARNWICK__: seeded === undefined ? undefined : { theme: seeded },
    localStorage: {
      getItem(key: string) {
        expect(key).toBe('theme');
        if (stored instanceof Error) throw stored;
        return stored;
      },
    },
    matchMedia(query: string) {
      expect(query).toBe('(prefers-color-scheme: dark)');
      return { matches: systemDark };
    },
  };
  const document = {
    documentElement: {
      classList: { add: (c: string) => classes.add(c), remove: (c: string) => classes.delete(c) },
    },
  };
  new Function('window', 'document', themeScript)(window, document);
  return classes.has('dark');
}

describe('theme script', () => {
  it.each([
    { stored: null, systemDark: true, dark: true },
    { stored: null, systemDark: false, dark: false },
    { stored: '', systemDark: true, dark: true },
    { stored: 'light', systemDark: true, dark: false },
    { stored: 'dark', systemDark: false, dark: true },
    { stored: 'Dark', systemDark: true, dark: false },
  ])('stored $stored with a dark system $systemDark paints dark: $dark', ({ stored, systemDark, dark }) => {
    expect(runThemeScript(stored, systemDark)).toBe(dark);
  });

  // The window hands over the stored setting before the first paint; the local copy may be missing or old.
  it.each([
    { seeded: 'dark', stored: null, systemDark: false, dark: true },
    { seeded: 'dark', stored: 'light', systemDark: false, dark: true },
    { seeded: 'light', stored: 'dark', systemDark: true, dark: false },
    { seeded: '', stored: 'dark', systemDark: false, dark: true },
  ])('the window\'s $seeded over the local $stored paints dark: $dark', ({ seeded, stored, systemDark, dark }) => {
    expect(runThemeScript(stored, systemDark, false, seeded)).toBe(dark);
  });

  it('removes a dark class left on the root when the stored theme is light', () => {
    expect(runThemeScript('light', false, true)).toBe(false);
  });

  it('stops before touching the class when local storage cannot be read', () => {
    expect(() => runThemeScript(new Error('denied'), true)).toThrow('denied');
  });

  it('is the first script of the document', () => {
    expect(html.indexOf('<script>')).toBeLessThan(html.indexOf('%sveltekit.head%'));
  });
});
