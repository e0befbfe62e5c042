// The page's dirty check on a large file: the saved state kept as the editor's own immutable document and
// compared with Text.eq, against the saved text kept as a second whole string and compared with the
// document's text (the reference). An edit in the middle keeps the length and the line count, so neither
// side can answer from those. Prints the median per check of each, their ratio, and the memory each keeps
// for the saved state.
//   node --expose-gc bench/saved_state_bench.js [MiB]   (default 50)
import { createRequire } from 'node:module';

const require = createRequire(new URL('../ui/package.json', import.meta.url));
const { Text } = require('@codemirror/state');

const mib = Number(process.argv[2] ?? 50);
const line = 'the quick brown fox jumps over the lazy dog 0123456789'; // 54 characters and a break
const lines = Array.from({ length: Math.ceil((mib * 1024 * 1024) / (line.length + 1)) }, () => line);
const opened = Text.of(lines);
lines.length = 0;
const middle = opened.lineAt(Math.floor(opened.length / 2)).from;
const edit = (doc, insert) => doc.replace(middle, middle + 1, Text.of([insert]));
const edited = edit(opened, 'X');
const undone = edit(edited, line[0]);

function median(check, rounds) {
  const times = [];
  for (let i = 0; i < rounds; i++) {
    const start = process.hrtime.bigint();
    check();
    times.push(Number(process.hrtime.bigint() - start) / 1e6);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

const savedString = opened.toString();
const byString = (doc) => doc.length === savedString.length && doc.toString() === savedString;
const byDocument = (doc) => doc.eq(opened);
if (byString(edited) || byDocument(edited) || !byString(undone) || !byDocument(undone)) throw new Error('wrong answer');

const rounds = 15;
const reference = median(() => (byString(edited), byString(undone)), rounds);
const kept = median(() => (byDocument(edited), byDocument(undone)), rounds * 20);
console.log(`${mib} MiB, ${opened.lines} lines: an edit and its undo checked`);
console.log(`  saved text as a string, compared with the text: ${reference.toFixed(3)} ms`);
console.log(`  saved document, Text.eq:                        ${kept.toFixed(4)} ms`);
console.log(`  ratio (string / document): ${(reference / kept).toFixed(0)}x`);

if (globalThis.gc) {
  const heap = () => (globalThis.gc(), globalThis.gc(), process.memoryUsage().heapUsed);
  // What keeping the saved state costs beside the open document: a whole string, or the nodes an edit replaced
  // (the saved document is `opened`, alive anyway; the open one moves on by an edit).
  let before = heap();
  const flat = opened.toString();
  flat.indexOf('\0'); // flat, as the text read from a file is
  const asString = heap() - before;
  before = heap();
  const next = edit(opened, 'Y');
  const asDocument = heap() - before;
  if (flat.length !== next.length) throw new Error('wrong length');
  console.log(`  kept for the saved state: string ${(asString / 1048576).toFixed(1)} MiB, document ${(asDocument / 1024).toFixed(1)} KiB`);
} else {
  console.log('  (run with --expose-gc for the memory figures)');
}
