// Plugs the CSV table into the page. Call before the title bar mounts: "Table View" and the table's
// shortcut rows appear only for a registered table.
import { registerFeature } from '$lib/editor/features';
import CsvTableView from './CsvTableView.svelte';

export function registerCsvTableFeatures(): void {
  registerFeature('csvTable', { csvTableView: CsvTableView });
}
