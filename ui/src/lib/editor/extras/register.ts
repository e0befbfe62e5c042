// Plugs the language extras into the editor surface; call before the first editor mounts.
import { registerEditorExtension } from '../features';
import { colorSwatches } from './colour-swatches';
import { csvExtras } from './csv-extras';
import { foldGutterTooltips } from './fold-marker-tooltips';
import { jsonExtras } from './json-extras';
import { markdownSlashCommands } from './markdown-slash';

export function registerEditorExtras(): void {
  const feature = 'editorExtras';
  registerEditorExtension({ feature, extension: foldGutterTooltips });
  registerEditorExtension({ feature, decoration: true, extension: colorSwatches });
  registerEditorExtension({ feature, languages: ['json', 'jsonl'], extension: jsonExtras });
  registerEditorExtension({ feature, languages: ['markdown'], extension: markdownSlashCommands });
  registerEditorExtension({ feature, languages: ['csv'], extension: csvExtras });
}
