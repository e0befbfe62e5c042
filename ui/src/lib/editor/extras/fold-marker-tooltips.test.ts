// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { EditorState } from '@codemirror/state';
import { EditorView } from '@codemirror/view';
import { foldGutter, forceParsing } from '@codemirror/language';
import { json } from '@codemirror/lang-json';
import { foldGutterTooltips, moveFoldMarkerTitles } from './fold-marker-tooltips';

describe('foldGutterTooltips', () => {
  it('moves the fold markers’ titles to the page’s tooltip attributes, also after an edit', () => {
    const doc = '{\n"a": [\n1\n]\n}';
    const view = new EditorView({
      state: EditorState.create({ doc, extensions: [json(), foldGutter(), foldGutterTooltips()] }),
      parent: document.body,
    });
    forceParsing(view, doc.length, 10_000);
    view.dispatch({ changes: { from: doc.length, insert: '\n' } });
    const markers = [...view.dom.querySelectorAll('.cm-foldGutter [data-cm-tooltip]')];
    expect(markers.length).toBeGreaterThan(0);
    expect(view.dom.querySelector('.cm-foldGutter [title]')).toBeNull();
    expect(markers.map((m) => [m.getAttribute('data-cm-tooltip'), m.getAttribute('aria-label')])).toContainEqual([
      'Fold line',
      'Fold line',
    ]);
    view.destroy();
  });

  it('drops an empty title without naming the marker', () => {
    const root = document.createElement('div');
    root.innerHTML = '<div class="cm-foldGutter"><span title="">x</span></div>';
    moveFoldMarkerTitles(root);
    const marker = root.querySelector('span')!;
    expect([marker.hasAttribute('title'), marker.hasAttribute('data-cm-tooltip'), marker.hasAttribute('aria-label')]).toEqual([
      false,
      false,
      false,
    ]);
  });
});
