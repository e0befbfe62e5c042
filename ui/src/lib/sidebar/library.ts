// The library's list rules: which records a filter keeps, their order under each sort, the date groups,
// and the per-file menu. Pure, so the sidebar and its tests share them.
import type { FileRecord, FileSource, FilterMode, SearchResult } from '$lib/files/files-service';

export type SortMode = 'recently-opened' | 'least-recently-opened' | 'name-asc' | 'name-desc' | 'size-desc' | 'size-asc';

export const SORT_MODES: readonly { value: SortMode; label: string }[] = [
  { value: 'recently-opened', label: 'Recently modified' },
  { value: 'least-recently-opened', label: 'Least recently modified' },
  { value: 'name-asc', label: 'Name (A to Z)' },
  { value: 'name-desc', label: 'Name (Z to A)' },
  { value: 'size-desc', label: 'Largest first' },
  { value: 'size-asc', label: 'Smallest first' },
];

export const FILTER_MODES: readonly { value: FilterMode; label: string; tooltip: string }[] = [
  { value: 'unified', label: 'All', tooltip: 'Show all Tarnwick and local files' },
  { value: 'vellums', label: 'Vellums', tooltip: 'Show Tarnwick files only' },
  { value: 'local', label: 'Local', tooltip: 'Show tracked local files only' },
];

export const sortLabel = (mode: SortMode) => SORT_MODES.find((m) => m.value === mode)?.label ?? '';

export function isSearchResult(record: FileRecord): record is SearchResult {
  return 'match_count' in record;
}

export function recencyTime(record: FileRecord): number | null {
  return record.file_modified_app_at ?? record.file_modified_disk_at ?? null;
}

export function filterRecords<T extends FileRecord>(records: readonly T[], mode: FilterMode): T[] {
  return mode === 'unified' ? [...records] : records.filter((r) => r.source === mode);
}

// Digit runs compare as numbers (note2 before note10); case and accents are ignored.
const collator = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

type Compare = (a: FileRecord, b: FileRecord) => number;

const byNameAsc: Compare = (a, b) => {
  const [x, y] = [a.file_name ?? '', b.file_name ?? ''];
  if (x === '' || y === '') return Number(x === '') - Number(y === '');
  return collator.compare(x, y);
};

// A missing time counts as the newest and a missing size as the largest under both directions.
const timeKey = (r: FileRecord) => recencyTime(r) ?? Infinity;
const sizeKey = (r: FileRecord) => r.size_bytes ?? Infinity;
const ascending = (key: (r: FileRecord) => number): Compare => (a, b) => (key(a) === key(b) ? 0 : key(a) < key(b) ? -1 : 1);
const reversed = (compare: Compare): Compare => (a, b) => compare(b, a);

const PRIMARY: Record<SortMode, Compare> = {
  'recently-opened': reversed(ascending(timeKey)),
  'least-recently-opened': ascending(timeKey),
  'name-asc': byNameAsc,
  'name-desc': reversed(byNameAsc),
  'size-desc': reversed(ascending(sizeKey)),
  'size-asc': ascending(sizeKey),
};

export function compareRecords(mode: SortMode): Compare {
  const primary = PRIMARY[mode];
  return (a, b) => primary(a, b) || byNameAsc(a, b) || collator.compare(a.path, b.path);
}

export function sortRecords<T extends FileRecord>(records: readonly T[], mode: SortMode): T[] {
  return [...records].sort(compareRecords(mode));
}

export type DateGroup = 'today' | 'this-week' | 'older';

export interface Section<T> {
  key: DateGroup | 'all';
  label: string | undefined;
  records: T[];
}

const GROUP_LABELS: Record<DateGroup, string> = { today: 'Today', 'this-week': 'This week', older: 'Older' };

export function dateGroup(time: number | null, now: number): DateGroup {
  if (time === null) return 'older';
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  if (time >= today.getTime()) return 'today';
  const weekStart = new Date(today.getFullYear(), today.getMonth(), today.getDate() - 6);
  return time >= weekStart.getTime() ? 'this-week' : 'older';
}

/** The list as the sidebar shows it: date groups under the two recency sorts, else one section without a heading. */
export function groupSections<T extends FileRecord>(sorted: readonly T[], mode: SortMode, now: number): Section<T>[] {
  if (mode !== 'recently-opened' && mode !== 'least-recently-opened') {
    return sorted.length ? [{ key: 'all', label: undefined, records: [...sorted] }] : [];
  }
  const order: DateGroup[] = mode === 'recently-opened' ? ['today', 'this-week', 'older'] : ['older', 'this-week', 'today'];
  const groups = new Map<DateGroup, T[]>(order.map((g) => [g, []]));
  for (const record of sorted) groups.get(dateGroup(recencyTime(record), now))!.push(record);
  return order.filter((g) => groups.get(g)!.length).map((g) => ({ key: g, label: GROUP_LABELS[g], records: groups.get(g)! }));
}

/**
 * The new list with each record that did not change replaced by the one already shown: a reload after every
 * autosave then redraws only the cards whose file changed (the list's cards compare their record by identity).
 */
export function keepUnchanged<T extends { path: string }>(previous: readonly T[], next: T[]): T[] {
  if (previous.length === 0) return next;
  const byPath = new Map(previous.map((r) => [r.path, r]));
  return next.map((record) => {
    const old = byPath.get(record.path);
    return old && sameFields(old, record) ? old : record;
  });
}

function sameFields(a: object, b: object): boolean {
  const [x, y] = [a as Record<string, unknown>, b as Record<string, unknown>];
  const keys = Object.keys(x);
  return keys.length === Object.keys(y).length && keys.every((k) => Object.is(x[k], y[k]));
}

/** The list without the record of a path, and where it was (-1 when absent). */
export function withoutPath<T extends { path: string }>(list: readonly T[], path: string): { list: T[]; index: number } {
  const index = list.findIndex((r) => r.path === path);
  return { list: index < 0 ? [...list] : list.filter((_, i) => i !== index), index };
}

/** Puts a record back where it was, clamped to the list; a list that holds the path again stays as it is. */
export function restoreAt<T extends { path: string }>(list: readonly T[], record: T, index: number): T[] {
  if (index < 0 || list.some((r) => r.path === record.path)) return [...list];
  const at = Math.min(index, list.length);
  return [...list.slice(0, at), record, ...list.slice(at)];
}

export type FileAction = 'open' | 'reveal' | 'copy-path' | 'duplicate-as-vellum' | 'unlink' | 'duplicate' | 'rename' | 'delete';
export type FileMenuEntry = { action: FileAction; label: string; destructive?: boolean } | { separator: true };

function revealLabel(osType: string | undefined): string {
  if (osType === 'macos') return 'Show in Finder';
  if (osType === 'windows') return 'Show in Explorer';
  return 'Show in File Manager';
}

export function fileMenuEntries(source: FileSource, osType: string | undefined): FileMenuEntry[] {
  const common: FileMenuEntry[] = [
    { action: 'open', label: 'Open' },
    { action: 'reveal', label: revealLabel(osType) },
    { action: 'copy-path', label: 'Copy Path' },
    { separator: true },
  ];
  if (source === 'local') {
    return [...common, { action: 'duplicate-as-vellum', label: 'Duplicate as Vellum' }, { action: 'unlink', label: 'Unlink' }];
  }
  return [
    ...common,
    { action: 'duplicate', label: 'Duplicate' },
    { action: 'rename', label: 'Rename' },
    { action: 'delete', label: 'Delete', destructive: true },
  ];
}
