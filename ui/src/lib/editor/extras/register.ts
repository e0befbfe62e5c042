// Plugs the language extras into the editor surface; call before the first editor mounts.
import { editorFeatures } from '../features';
import { colorSwatches } from './colour-swatches';

export function registerEditorExtras(): void {
  editorFeatures.colourSwatches = colorSwatches;
}
