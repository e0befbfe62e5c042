// Two libraries of the editor walk a large text where they need only a part of it. Each fix replaces one
// exact piece of the library's built file; when an upgrade changes that piece the build fails, so the fix
// is looked at again rather than silently lost.
import type { Plugin } from 'vite';

export interface DependencyFix {
  /** The built file, by the end of its path. */
  file: RegExp;
  from: string;
  to: string;
}

export const dependencyFixes: DependencyFix[] = [
  {
    // The Markdown parser's reuse of an old tree takes no subtree larger than a quarter of the block read so
    // far, measured once where reuse begins: from the document's start that bound stays 0, so each edit
    // re-added every top-level block before it one by one (21 ms a key at 1 MiB, 180 ms at 10 MiB). The
    // bound now grows with what has been taken: the same shape rule, whole subtrees reused.
    file: /[\\/]node_modules[\\/]@lezer[\\/]markdown[\\/]dist[\\/]index\.js$/,
    from: 'cur.type.isAnonymous && cur.tree && (cur.to - cur.from > maxAnonSize || !canStopAfterLastChild(cur.tree))',
    to: 'cur.type.isAnonymous && cur.tree && (cur.to - cur.from > Math.max(maxAnonSize, (end - cx.block.from) >> 2) || !canStopAfterLastChild(cur.tree))',
  },
  {
    // Highlighting the visible lines stepped through every sibling before them, one by one: at the end of a
    // 10 MiB Markdown text, 400,000 top-level blocks (about 200 ms a key). The cursor goes straight to the
    // first child that ends after the range's start, through the balanced tree; the same children follow.
    file: /[\\/]node_modules[\\/]@lezer[\\/]highlight[\\/]dist[\\/]index\.js$/,
    from: '        else if (cursor.firstChild()) {\n            if (mounted)\n                inheritedClass = "";',
    to: '        else if (from > start ? cursor.childAfter(from) : cursor.firstChild()) {\n            if (mounted)\n                inheritedClass = "";',
  },
];

export function applyDependencyFix(fix: DependencyFix, code: string, id: string): string {
  const at = code.indexOf(fix.from);
  if (at < 0 || code.indexOf(fix.from, at + 1) >= 0) throw new Error(`${id}: the piece to fix is not found exactly once`);
  return code.slice(0, at) + fix.to + code.slice(at + fix.from.length);
}

export function dependencyFixesPlugin(): Plugin {
  return {
    name: 'tarnwick-dependency-fixes',
    enforce: 'pre',
    transform(code, id) {
      const path = id.replace(/\?.*$/, '');
      const fix = dependencyFixes.find((f) => f.file.test(path));
      return fix ? { code: applyDependencyFix(fix, code, id), map: null } : undefined;
    },
  };
}
