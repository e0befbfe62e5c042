// Plugs the Markdown preview into the editor area; call before the first editor mounts. "Toggle Preview"
// and the split beside the editor appear only for a registered pane.
import { registerFeature } from '$lib/editor/features';
import MarkdownPreviewPane from './MarkdownPreviewPane.svelte';
import { clearPreviewSelection } from './preview-selection';

export function registerMarkdownPreview(): void {
  registerFeature('markdownPreview', {
    markdownPreviewPane: MarkdownPreviewPane,
    clearPreviewSelection: () => void clearPreviewSelection(),
  });
}
