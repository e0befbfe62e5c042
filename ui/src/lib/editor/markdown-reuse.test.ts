import { describe, expect, it } from 'vitest';
import { Tree, TreeFragment } from '@lezer/common';
import { GFM, parser as commonmark } from '@lezer/markdown';

const gfm = commonmark.configure(GFM);

const nodes = (tree: Tree) => {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}:${n.from}-${n.to}`) });
  return out;
};

// Every subtree object of a tree, the anonymous ones that group a long list of blocks included.
const subtrees = (tree: Tree) => {
  const seen = new Set<Tree>();
  const walk = (t: Tree) => {
    seen.add(t);
    for (const child of t.children) if (child instanceof Tree) walk(child);
  };
  walk(tree);
  return seen;
};

const reparse = (parser: typeof commonmark, tree: Tree, doc: string, from: number, to: number, insert: string) => {
  const next = doc.slice(0, from) + insert + doc.slice(to);
  const fragments = TreeFragment.applyChanges(TreeFragment.addTree(tree), [
    { fromA: from, toA: to, fromB: from, toB: from + insert.length },
  ]);
  return { next, tree: parser.parse(next, fragments) };
};

describe('Markdown incremental parse', () => {
  it('reuses whole runs of unchanged blocks instead of re-adding each one', () => {
    const unit = '# Heading\n\nSome *text* with `code` and [a link](https://example.com).\n\n- one\n- two\n\n';
    const doc = unit.repeat(8000); // about 600 KB, 32,000 top-level blocks
    const old = commonmark.parse(doc);
    for (const at of [0.02, 0.5, 0.98]) {
      const from = Math.floor(doc.length * at);
      const { tree } = reparse(commonmark, old, doc, from, from, 'x');
      const before = subtrees(old);
      const created = [...subtrees(tree)].filter((t) => !before.has(t)).length;
      // About 800 here (the grouping nodes that rebalancing rebuilds around the edit); re-adding every block
      // before the edit one by one rebuilds about 5,000 of them, and that many more with each MiB.
      expect(created, `edit at ${at}`).toBeLessThan(2000);
      expect(nodes(tree)).toEqual(nodes(commonmark.parse(doc.slice(0, from) + 'x' + doc.slice(from))));
    }
  });

  // Random edits of Markdown's own punctuation on texts big enough to hold grouping nodes: the tree from
  // the reused parse is the tree of a fresh parse.
  it('gives the same tree as a fresh parse after random edits', () => {
    const pieces = ['# H\n', '\n', '\n\n', '- a\n', '1. b\n', '> q\n', '```\n', '~~~js\n', '    code\n', '*', '**',
      '_', '`', '[', '](u)', '<div>\n', '</div>\n', '| a | b |\n|---|---|\n', '---\n', 'text ', '[r]: /u\n', '<!--',
      '-->', '  ', '\t', '\\', '===\n', '- [ ] t\n', 'word', '\r\n', '&amp;', 'http://x.y '];
    let seed = 12345;
    const random = () => ((seed = (seed * 1103515245 + 12345) & 0x7fffffff) / 0x80000000);
    const pick = <T>(list: T[]) => list[Math.floor(random() * list.length)];
    let mismatches = 0;
    for (const parser of [commonmark, gfm]) {
      for (let trial = 0; trial < 6; trial++) {
        let doc = '';
        for (let i = 3000 + Math.floor(random() * 6000); i > 0; i--) doc += pick(pieces);
        let tree = parser.parse(doc);
        for (let edit = 0; edit < 25; edit++) {
          const from = Math.floor(random() * (doc.length + 1));
          const to = random() < 0.3 ? Math.min(doc.length, from + Math.floor(random() * 6)) : from;
          const result = reparse(parser, tree, doc, from, to, random() < 0.8 ? pick(pieces) : '');
          if (nodes(result.tree).join() !== nodes(parser.parse(result.next)).join()) mismatches++;
          ({ next: doc, tree } = result);
        }
      }
    }
    expect(mismatches).toBe(0);
  });
});
