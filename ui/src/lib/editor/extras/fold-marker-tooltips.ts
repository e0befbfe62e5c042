// The fold markers' native titles become the page's own tooltips (data-cm-tooltip), which match the theme.
import type { Extension } from '@codemirror/state';
import { ViewPlugin, type EditorView, type ViewUpdate } from '@codemirror/view';

export function moveFoldMarkerTitles(root: HTMLElement): void {
  for (const marker of root.querySelectorAll<HTMLElement>('.cm-foldGutter [title]')) {
    const title = marker.getAttribute('title') ?? '';
    marker.removeAttribute('title');
    if (title) {
      marker.setAttribute('data-cm-tooltip', title);
      marker.setAttribute('aria-label', title);
    }
  }
}

function moveSoon(view: EditorView): void {
  // The gutter may redraw its markers after this plugin has run; the measure's write phase comes last.
  moveFoldMarkerTitles(view.dom);
  view.requestMeasure({ read: () => null, write: () => moveFoldMarkerTitles(view.dom) });
}

export function foldGutterTooltips(): Extension {
  return ViewPlugin.fromClass(
    class {
      constructor(view: EditorView) {
        moveSoon(view);
      }
      update(update: ViewUpdate) {
        if (update.docChanged || update.viewportChanged || update.geometryChanged) moveSoon(update.view);
      }
    },
  );
}
