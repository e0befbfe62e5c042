import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';
import { dependencyFixesPlugin } from './dependency-fixes';

// The core's table of transformations, one row a line: {"id", body, kWholeDocument|kSelectionOrDocument, "language"}.
// The page's list is built from it, so the two cannot drift apart.
function coreTransformations(): Plugin {
  const table = fileURLToPath(new URL('../src/transform/catalogue.cc', import.meta.url));
  const id = 'virtual:transformations';
  return {
    name: 'tarnwick-core-transformations',
    resolveId: (source) => (source === id ? '\0' + id : undefined),
    load(resolved) {
      if (resolved !== '\0' + id) return undefined;
      this.addWatchFile(table);
      const rows = [...readFileSync(table, 'utf8').matchAll(/^\s*\{"([^"]+)", \w+, (kWholeDocument|kSelectionOrDocument), "([^"]*)"\},$/gm)];
      if (rows.length === 0) throw new Error(`no transformation rows in ${table}`);
      const entries = rows.map(([, name, input, language]) => ({
        id: name,
        wholeDocument: input === 'kWholeDocument',
        ...(language ? { outputLanguage: language } : {}),
      }));
      return `export const coreTransformations = ${JSON.stringify(entries)};`;
    },
  };
}

export default defineConfig({
  plugins: [dependencyFixesPlugin(), coreTransformations(), tailwindcss(), sveltekit()],
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // The Markdown parser is fixed by the plugin above; the tests load it (and its one importer) through the
    // same road. The highlighter is shared by every language, so it stays one copy, unfixed, in the tests
    // (its fix is checked against it directly).
    server: { deps: { inline: [/@lezer[\\/]markdown/, /@codemirror[\\/]lang-markdown/] } },
    // The first import of a module graph after a reset compiles it; on a loaded machine that alone takes seconds.
    testTimeout: 30000,
  },
});
