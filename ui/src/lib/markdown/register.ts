// Plugs the Markdown preview into the editor area; call before the first editor mounts. "Toggle Preview"
// and the split beside the editor appear only for a registered pane.
import { editorFeatures } from '$lib/editor/features';
import MarkdownPreviewPane from './MarkdownPreviewPane.svelte';
import { clearPreviewSelection } from './preview-selection';

export function registerMarkdownPreview(): void {
  editorFeatures.markdownPreviewPane = MarkdownPreviewPane;
  editorFeatures.clearPreviewSelection = () => void clearPreviewSelection();
}
