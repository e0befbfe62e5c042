// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { CompletionContext, currentCompletions, startCompletion } from '@codemirror/autocomplete';
import { markdown } from '@codemirror/lang-markdown';
import { markdownSlashCommands, slashCommandSource } from './markdown-slash';

const views: EditorView[] = [];
afterEach(() => views.splice(0).forEach((v) => v.destroy()));

function markdownView(doc: string): EditorView {
  const view = new EditorView({
    state: EditorState.create({ doc, selection: { anchor: doc.length }, extensions: [markdown(), markdownSlashCommands()] }),
    parent: document.body,
  });
  views.push(view);
  return view;
}

function choose(doc: string, label: string) {
  const view = markdownView(doc);
  const result = slashCommandSource(new CompletionContext(view.state, doc.length, true))!;
  const option = result.options.find((o) => o.label === label)!;
  (option.apply as (v: EditorView, c: typeof option, from: number, to: number) => void)(view, option, result.from, doc.length);
  const { from, to } = view.state.selection.main;
  return { text: view.state.doc.toString(), selected: view.state.sliceDoc(from, to), cursor: from };
}

describe('markdownSlashCommands', () => {
  it('offers every command with its detail, only after a slash and word characters', () => {
    const view = markdownView('Intro /');
    const offered = slashCommandSource(new CompletionContext(view.state, 7, false))!;
    expect(offered.from).toBe(6);
    expect(offered.options.map((o) => `${o.label} ${o.detail}`)).toEqual([
      '/h1 Heading 1', '/h2 Heading 2', '/h3 Heading 3', '/h4 Heading 4', '/h5 Heading 5', '/h6 Heading 6',
      '/bold Bold text', '/italic Italic text', '/strike Strikethrough', '/quote Blockquote', '/code Code block',
      '/ul Bulleted list', '/ol Numbered list', '/task Task list', '/link Link', '/image Image', '/table Table',
      '/hr Horizontal rule',
    ]);
    expect(slashCommandSource(new CompletionContext(markdownView('no slash').state, 8, true))).toBeNull();
  });

  it.each([
    ['/h2', '## ', '', 3],
    ['/bold', '**text**', 'text', 2],
    ['/strike', '~~text~~', 'text', 2],
    ['/task', '- [ ] ', '', 6],
    ['/code', '```language\n\n```', 'language', 3],
    ['/link', '[text](url)', 'text', 1],
    ['/table', '| Column 1 | Column 2 |\n| -------- | -------- |\n| Text     | Text     |', 'Column 1', 2],
    ['/hr', '---\n', '', 4],
  ])('%s replaces the typed text by its snippet and selects the first field', (label, text, selected, cursor) => {
    expect(choose(`/${label.slice(1, 3)}`, label)).toEqual({ text, selected, cursor });
  });

  it('lists /table and /task first for /ta, with an icon on each option', async () => {
    const view = markdownView('');
    view.dispatch({ changes: { from: 0, insert: '/ta' }, selection: { anchor: 3 }, userEvent: 'input.type' });
    startCompletion(view);
    await expect.poll(() => currentCompletions(view.state).length).toBeGreaterThan(0);
    expect(currentCompletions(view.state).slice(0, 2).map((c) => c.label)).toEqual(['/table', '/task']);
    await expect.poll(() => view.dom.querySelectorAll('.cm-autocomplete-option-icon svg').length).toBeGreaterThan(0);
    expect(view.dom.querySelector('.cm-completionIcon')).toBeNull();
  });
});
