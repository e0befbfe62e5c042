// The editor's own key bindings; they come first, so they win over the default key maps.
import type { KeyBinding } from '@codemirror/view';
import { indentLess, indentMore, redo } from '@codemirror/commands';
import { indentUnit } from '@codemirror/language';
import { uiState, openFindReplace, openGoToLine } from '$lib/stores/ui-state.svelte';

export const editorKeymap: readonly KeyBinding[] = [
  {
    key: 'Tab',
    preventDefault: true,
    run: (view) => {
      if (view.state.selection.ranges.some((r) => !r.empty)) return indentMore(view);
      const unit = view.state.facet(indentUnit);
      view.dispatch(view.state.replaceSelection(unit), { scrollIntoView: true, userEvent: 'input' });
      return true;
    },
  },
  { key: 'Shift-Tab', preventDefault: true, run: indentLess },
  { key: 'Mod-y', preventDefault: true, run: redo },
  { key: 'Mod-Shift-z', preventDefault: true, run: redo },
  { key: 'Mod-g', preventDefault: true, run: () => (openGoToLine(), true) },
  {
    key: 'Mod-f',
    preventDefault: true,
    run: (view) => {
      uiState.activeView = view;
      openFindReplace(false);
      return true;
    },
  },
  ...['Mod-h', 'Mod-Alt-f'].map(
    (key): KeyBinding => ({
      key,
      preventDefault: true,
      run: (view) => {
        uiState.activeView = view;
        openFindReplace(true);
        return true;
      },
    }),
  ),
];

