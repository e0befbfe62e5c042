import { describe, expect, it } from 'vitest';
import { ensureSyntaxTree, syntaxTree, type LanguageSupport } from '@codemirror/language';
import { markdown } from '@codemirror/lang-markdown';
import { EditorState, type Extension } from '@codemirror/state';
import type { Parser, Tree } from '@lezer/common';
import { markdownSupport } from './markdown-parse';

const nodes = (tree: Tree) => {
  const out: string[] = [];
  tree.iterate({ enter: (n) => void out.push(`${n.name}:${n.from}-${n.to}`) });
  return out.join(' ');
};

const unit = '# Title\n\nSome *text* with <b>html</b> and `code`.\n\n<div>\nblock\n</div>\n\n- one\n- two\n\n';
// Types at the end while the parse has not reached it, as a user does right after opening the file.
function typeAtEnd(extension: Extension, keys: number, units = 40_000) {
  // 2.8 MB by default: no parse of it finishes in a few milliseconds.
  let state = EditorState.create({ doc: unit.repeat(units), extensions: [extension] });
  ensureSyntaxTree(state, state.doc.length, 5);
  const lengths: number[] = [];
  for (let i = 0; i < keys; i++) {
    state = state.update({ changes: { from: state.doc.length, insert: 'x' } }).state;
    lengths.push(syntaxTree(state).length);
  }
  return { state, lengths };
}

describe('Markdown parse of a large text', () => {
  // What the editor does to keep a parse's work before an edit: stop it where it has read to, finish it.
  it('stops a parse where its first pass has read to and answers with that part of the tree', () => {
    const doc = unit.repeat(2000);
    const stopped = (parser: Parser) => {
      const parse = parser.startParse(doc);
      for (let i = 0; i < 3000; i++) expect(parse.advance()).toBeNull();
      const at = parse.parsedPos;
      parse.stopAt(at);
      let tree: Tree | null = null;
      while (!(tree = parse.advance()));
      return { at, tree };
    };
    // The plain language's parse reports no position until its first pass is over: nothing to keep.
    expect(stopped((markdown() as LanguageSupport).language.parser).at).toBe(0);
    const { at, tree } = stopped((markdownSupport() as [LanguageSupport])[0].language.parser);
    expect(at).toBeGreaterThan(1000);
    expect(tree.length).toBeGreaterThanOrEqual(at);
    expect(tree.length).toBeLessThan(doc.length);
    const whole = ensureSyntaxTree(EditorState.create({ doc, extensions: [markdown()] }), doc.length, 1e9)!;
    // Every block that ended before the stop is the block of the whole text's parse.
    const before = (t: Tree) => nodes(t).split(' ').filter((n) => +n.split('-')[1] < at - 100 && !n.startsWith('Document'));
    expect(before(tree)).toEqual(before(whole));
  });

  it('ends with the tree of a parse from scratch, the HTML inside included', () => {
    const { state } = typeAtEnd(markdownSupport(), 3, 8_000);
    expect(syntaxTree(state).length).toBeLessThan(state.doc.length);
    const finished = ensureSyntaxTree(state, state.doc.length, 1e9)!;
    const fresh = EditorState.create({ doc: state.doc, extensions: [markdown()] });
    expect(nodes(finished)).toBe(nodes(ensureSyntaxTree(fresh, fresh.doc.length, 1e9)!));
    // The HTML trees are mounted inside the Markdown, in what the edits parsed as in the rest.
    const text = state.doc.toString();
    for (const at of [text.indexOf('<b>'), text.indexOf('<div>'), text.lastIndexOf('<b>'), text.lastIndexOf('<div>')])
      expect(finished.resolveInner(at + 1, 1).name).toBe('TagName');
  });
});
