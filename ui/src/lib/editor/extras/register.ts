// Plugs the language extras into the editor surface; call before the first editor mounts.
import { editorFeatures } from '../features';
import { colorSwatches } from './colour-swatches';
import { csvExtras } from './csv-extras';
import { foldGutterTooltips } from './fold-marker-tooltips';
import { jsonExtras } from './json-extras';
import { markdownSlashCommands } from './markdown-slash';

export function registerEditorExtras(): void {
  editorFeatures.colourSwatches = colorSwatches;
  editorFeatures.jsonExtras = jsonExtras;
  editorFeatures.markdownExtras = () => [markdownSlashCommands()];
  editorFeatures.csvExtras = csvExtras;
  editorFeatures.foldMarkerTooltips = foldGutterTooltips;
}
