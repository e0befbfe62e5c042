import { sveltekit } from '@sveltejs/kit/vite';
import tailwindcss from '@tailwindcss/vite';
import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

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

// The Markdown parser's incremental reuse takes no old subtree larger than a quarter of the block read so far,
// measured once where reuse begins: from the document's start that bound stays 0, so every edit re-adds each
// top-level block before it one by one (20-30 ms a key at 1 MiB, 180 ms at 10 MiB). Letting the bound grow with
// what has been taken keeps the same shape rule and reuses whole subtrees. The exact text is required, so an
// upgrade of the parser fails the build until this is looked at again.
const markdownReuseFix = {
  from: 'cur.type.isAnonymous && cur.tree && (cur.to - cur.from > maxAnonSize || !canStopAfterLastChild(cur.tree))',
  to: 'cur.type.isAnonymous && cur.tree && (cur.to - cur.from > Math.max(maxAnonSize, (end - cx.block.from) >> 2) || !canStopAfterLastChild(cur.tree))',
};
function markdownIncrementalReuse(): Plugin {
  return {
    name: 'tarnwick-markdown-incremental-reuse',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]node_modules[\\/]@lezer[\\/]markdown[\\/]dist[\\/]index\.js(\?|$)/.test(id)) return undefined;
      const at = code.indexOf(markdownReuseFix.from);
      if (at < 0 || code.indexOf(markdownReuseFix.from, at + 1) >= 0)
        throw new Error(`@lezer/markdown: the reuse bound to widen is not found once in ${id}`);
      return { code: code.replace(markdownReuseFix.from, markdownReuseFix.to), map: null };
    },
  };
}

export default defineConfig({
  plugins: [markdownIncrementalReuse(), coreTransformations(), tailwindcss(), sveltekit()],
  test: {
    include: ['src/**/*.test.ts'],
    environment: 'node',
    // The parser is transformed above; the tests load it (and its one importer) through the same road.
    server: { deps: { inline: [/@lezer[\\/]markdown/, /@codemirror[\\/]lang-markdown/] } },
    // The first import of a module graph after a reset compiles it; on a loaded machine that alone takes seconds.
    testTimeout: 30000,
  },
});
