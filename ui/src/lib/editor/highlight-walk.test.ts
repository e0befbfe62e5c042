import { describe, expect, it } from 'vitest';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';
import type { NodePropSource, NodeSet, Tree } from '@lezer/common';
import type * as highlight from '@lezer/highlight';
import { parser as htmlParser } from '@lezer/html';
import { parser as jsonParser } from '@lezer/json';
import { parser as markdownParser } from '@lezer/markdown';
import { applyDependencyFix, dependencyFixes } from '../../../dependency-fixes';

// The installed highlighter's file, as it is and as the page's build fixes it, each loaded as a copy of its
// own beside it (so that it imports the same libraries and no language's own rules reach it).
async function highlighterCopies(): Promise<{ plain: typeof highlight; fixed: typeof highlight }> {
  const file = createRequire(import.meta.url).resolve('@lezer/highlight').replace(/index\.cjs$/, 'index.js');
  const fix = dependencyFixes.find((f) => f.file.test(file))!;
  const source = readFileSync(file, 'utf8');
  const load = async (name: string, code: string) => {
    const copy = join(dirname(file), `${name}-${process.pid}.js`);
    writeFileSync(copy, code);
    try {
      return (await import(/* @vite-ignore */ pathToFileURL(copy).href)) as typeof highlight;
    } finally {
      rmSync(copy);
    }
  };
  return { plain: await load('plain', source), fixed: await load('fixed', applyDependencyFix(fix, source, file)) };
}

type Lib = typeof highlight;
type Parser = { nodeSet: NodeSet; configure(config: { props: NodePropSource[] }): { parse(doc: string): Tree } };

// Every named node type gets a tag of the library copy at hand (one made here, which no language uses), so
// the two copies highlight the same tree shapes by their own rules.
function highlighted(lib: Lib, parser: Parser, doc: string, ranges: [number, number][]) {
  const names = parser.nodeSet.types.map((t) => t.name).filter((name) => /^\w+$/.test(name));
  const own = names.map(() => lib.Tag.define());
  const configured = parser.configure({ props: [lib.styleTags(Object.fromEntries(names.map((n, i) => [n, own[i]])))] });
  const highlighter = lib.tagHighlighter(own.map((tag, i) => ({ tag, class: `c${i}` })));
  const tree = configured.parse(doc);
  return ranges.map(([from, to]) => {
    const out: string[] = [];
    lib.highlightTree(tree, highlighter, (a, b, cls) => void out.push(`${a}-${b}:${cls}`), from, to);
    return out;
  });
}

describe('highlighting a range of a large tree', () => {
  const markdownUnit = '# Head\n\nSome *text*, <b>html</b>, `code`.\n\n<div>\nblock\n</div>\n\n- one\n  - two\n\n> quote\n\n';
  const cases: [string, string, Parser][] = [
    ['Markdown', markdownUnit.repeat(4000), markdownParser],
    ['JSON', `[${Array.from({ length: 20000 }, (_, i) => `{"k${i}": [${i}, "v", true, null]}`).join(',\n')}]`, jsonParser],
    ['HTML with script and style', '<p class="a">x <i>y</i></p>\n<script>let a = 1;</script>\n<style>p { color: red }</style>\n'.repeat(3000), htmlParser],
  ];
  it.each(cases)('gives the same spans as the walk through every sibling: %s', async (_, doc, parser) => {
    const { plain, fixed } = await highlighterCopies();
    expect(fixed.highlightTree).not.toBe(plain.highlightTree);
    const length = doc.length;
    const ranges: [number, number][] = [[0, 2000], [Math.floor(length / 2) - 37, Math.floor(length / 2) + 2500], [length - 3000, length], [5, 6], [length, length]];
    const expected = highlighted(plain, parser, doc, ranges);
    expect(expected[0].length).toBeGreaterThan(20);
    expect(highlighted(fixed, parser, doc, ranges)).toEqual(expected);
  });
});
