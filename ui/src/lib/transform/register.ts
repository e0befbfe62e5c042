// Plugs the transformations palette into the page. Call before the title bar mounts: its keys, the action
// bar's wand and the shortcut rows appear only for a registered palette.
import { registerFeature } from '$lib/editor/features';
import TransformationsPalette from './TransformationsPalette.svelte';

export function registerTransformationFeatures(): void {
  registerFeature('transformations', { transformationPalette: TransformationsPalette });
}
