// Pure rules of the shell's components: titles, names, the drop card's texts, shortcut search, line numbers.
import { formatShortcut } from '$lib/shortcuts/format';
import type { FeatureName } from '$lib/editor/features';
import type { ShortcutGroup } from '$lib/shortcuts/table';

/** The last component of a path, slashes and backslashes alike. */
export function lastPathComponent(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1] ?? '';
}

export function windowTitle(path: string | undefined): string {
  if (!path) return 'New Vellum';
  return lastPathComponent(path) || 'New Vellum';
}

/** What the rename field selects: the part before the last ".", or the whole name for ".env" or "notes". */
export function stemSelection(name: string): [number, number] {
  const dot = name.lastIndexOf('.');
  return dot <= 0 ? [0, name.length] : [0, dot];
}

/** Why a new file name is refused before it is sent, or null. */
export function renameError(name: string): string | null {
  const trimmed = name.trim();
  if (trimmed === '') return 'File name cannot be empty.';
  if (/[\\/]/.test(trimmed)) return 'File name cannot contain path separators.';
  return null;
}

/** The first `limit` UTF-16 units of a text, one less when the cut would leave a lone high surrogate. */
export function editorExcerpt(text: string, limit = 8192): string {
  if (text.length <= limit) return text;
  const last = text.charCodeAt(limit - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? limit - 1 : limit);
}

export function dropOverlayText(count: number, dialogOpen: boolean): { title: string; line: string } {
  const single = count === 1;
  const title = single ? 'Open in Tarnwick' : `Add ${count} files to Tarnwick`;
  let line: string;
  if (!dialogOpen) line = single ? 'Release anywhere in this window' : 'Release anywhere — the last file opens';
  else line = single ? 'Release now — it’ll open when the dialog closes' : 'Release now — they’ll be queued until the dialog closes';
  return { title, line };
}

/** The groups and rows whose feature is present (rows without a feature always are). */
export function availableShortcutGroups(groups: readonly ShortcutGroup[], has: (feature: FeatureName) => boolean): ShortcutGroup[] {
  const present = (item: { feature?: FeatureName }) => !item.feature || has(item.feature);
  return groups
    .filter(present)
    .map((group) => ({ ...group, shortcuts: group.shortcuts.filter(present) }))
    .filter((group) => group.shortcuts.length > 0);
}

export function filterShortcutGroups(groups: readonly ShortcutGroup[], search: string, osType: string | undefined): ShortcutGroup[] {
  const query = search.trim().toLowerCase();
  if (!query) return [...groups];
  const hit = (text: string) => text.toLowerCase().includes(query);
  return groups
    .map((group) => ({
      ...group,
      shortcuts: group.shortcuts.filter(
        (s) => hit(group.label) || hit(s.label) || s.keys.some((k) => hit(k) || hit(formatShortcut(k, osType))),
      ),
    }))
    .filter((group) => group.shortcuts.length > 0);
}

/** The line to go to, or null when the text is not a whole number from 1 to `lineCount`. */
export function parseLineNumber(value: string, lineCount: number): number | null {
  const trimmed = value.trim();
  if (!/^\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return n >= 1 && n <= Math.max(1, lineCount) ? n : null;
}

export function defaultIndentDescription(mode: 'spaces' | 'tab', size: number): string {
  if (mode === 'tab') return `${size}-wide tab`;
  return size === 1 ? '1 space' : `${size} spaces`;
}
