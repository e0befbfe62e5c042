// Markdown in the editor, shaped for large documents.
//
// The Markdown language parses its text first and the HTML inside it after; until that first pass ends, the
// parse reports no position at all. When the editor stops a parse to keep what it has (on every edit, before
// the whole text is parsed), it then has to run the HTML pass over everything parsed so far and is still
// left with nothing it may keep: on 10 MB each key cost a quarter of a second and the tree never grew.
// Here a parse stopped at the first pass's own position answers with the first pass's tree, which is whole
// up to there; the HTML inside is parsed once a parse runs to its end. A finished parse is unchanged.
import { Language, LanguageSupport, ensureSyntaxTree, syntaxTree } from '@codemirror/language';
import { markdown } from '@codemirror/lang-markdown';
import type { Extension } from '@codemirror/state';
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';
import { Parser, type Input, type PartialParse, type Tree, type TreeFragment } from '@lezer/common';

type TwoPassParse = PartialParse & { baseParse?: PartialParse | null };

class FirstPassStops implements PartialParse {
  #taking: PartialParse | undefined;

  constructor(private readonly parse: TwoPassParse) {}

  get parsedPos(): number {
    return this.parse.baseParse ? this.parse.baseParse.parsedPos : this.parse.parsedPos;
  }

  get stoppedAt(): number | null {
    return (this.#taking ?? this.parse).stoppedAt;
  }

  stopAt(pos: number): void {
    const first = this.parse.baseParse;
    if (first && !this.#taking && pos <= first.parsedPos) {
      this.#taking = first;
      first.stopAt(pos);
    } else (this.#taking ?? this.parse).stopAt(pos);
  }

  advance(): Tree | null {
    return (this.#taking ?? this.parse).advance();
  }
}

class FirstPassStopsParser extends Parser {
  constructor(private readonly inner: Parser) {
    super();
  }

  createParse(input: Input, fragments: readonly TreeFragment[], ranges: readonly { from: number; to: number }[]): PartialParse {
    return new FirstPassStops(this.inner.createParse(input, fragments, ranges) as TwoPassParse);
  }
}

// The editor parses a large text in slices of its own, within a budget of a few seconds per half minute,
// and an edit drops the slice in progress. Past that budget this goes on in short slices, each of which ends
// at a stop the editor keeps, so a key waits for at most one short slice and the tree reaches the end. What
// is parsed is shown once the whole text is: every transaction while the tree is short of the view parses
// for 20 ms more, so one per slice would cost more than the slices.
const SLICE_MS = 8;
const SLICE_CHARS = 16_384;

const finishParse = ViewPlugin.fromClass(
  class {
    #timer: ReturnType<typeof setTimeout> | undefined;
    #chars = SLICE_CHARS;
    #parsedTo: number;

    constructor(readonly view: EditorView) {
      this.#parsedTo = syntaxTree(view.state).length;
      this.#schedule(50);
    }

    update(update: ViewUpdate) {
      const shown = syntaxTree(update.state).length;
      this.#parsedTo = update.docChanged ? Math.max(shown, update.changes.mapPos(this.#parsedTo, -1)) : Math.max(shown, this.#parsedTo);
      // Most edits leave a whole tree behind: no timer for them.
      if (update.docChanged && shown < update.state.doc.length) this.#schedule(50);
    }

    #schedule(delay: number) {
      if (this.#timer === undefined) this.#timer = setTimeout(() => this.#slice(), delay);
    }

    #slice() {
      this.#timer = undefined;
      const { state } = this.view;
      if (syntaxTree(state).length >= state.doc.length) return;
      const start = performance.now();
      const upto = Math.min(state.doc.length, this.#parsedTo + this.#chars);
      const done = ensureSyntaxTree(state, upto, SLICE_MS);
      const spent = performance.now() - start;
      // Keep each slice near its budget whatever the text's density.
      if (done) {
        this.#parsedTo = Math.max(this.#parsedTo, done.length);
        this.#chars = Math.max(1024, Math.min(1 << 20, Math.round((this.#chars * SLICE_MS) / Math.max(1, spent))));
      } else this.#chars = Math.max(1024, this.#chars >> 1);
      if (done && upto >= state.doc.length) return this.view.dispatch({});
      // Between slices the page handles what waits, keys first.
      this.#schedule(0);
    }

    destroy() {
      clearTimeout(this.#timer);
    }
  },
);

export function markdownSupport(): Extension {
  const support = markdown();
  const language = support.language;
  const keeping = new Language(language.data, new FirstPassStopsParser(language.parser), [], language.name);
  return [new LanguageSupport(keeping, support.support), finishParse];
}
