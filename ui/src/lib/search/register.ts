// Plugs the find panel and its service into the editor surface; call before the first editor mounts.
import { registerFeature } from '$lib/editor/features';
import FindReplacePanel from './FindReplacePanel.svelte';
import { editorFindService } from './find-service.svelte';

export function registerFindFeatures(): void {
  registerFeature('find', { findReplacePanel: FindReplacePanel, editorFindService });
}
