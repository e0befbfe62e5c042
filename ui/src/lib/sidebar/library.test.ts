import { describe, expect, it } from 'vitest';
import type { RecentFile } from '$lib/files/files-service';
import { fileMenuEntries, groupSections, keepUnchanged, restoreAt, sortRecords, withoutPath, type SortMode } from './library';

const now = new Date(2024, 5, 15, 12, 0).getTime();
const hour = 3_600_000;

function file(name: string, fields: Partial<RecentFile> = {}): RecentFile {
  return {
    path: `/notes/${name}`,
    file_name: name,
    extension: null,
    language: null,
    source: 'vellums',
    size_bytes: null,
    file_modified_app_at: null,
    file_modified_disk_at: null,
    updated_at: 0,
    document_id: name,
    document_generation: 1,
    ...fields,
  };
}

const names = (records: RecentFile[]) => records.map((r) => r.file_name);
const sorted = (records: RecentFile[], mode: SortMode) => names(sortRecords(records, mode));

describe('sorting', () => {
  it('puts a file without a time first in "Older" under "Recently modified", last under the reverse', () => {
    const records = [
      file('today', { file_modified_app_at: now - hour }),
      file('old', { file_modified_disk_at: now - 30 * 24 * hour }),
      file('untimed'),
      file('week', { file_modified_disk_at: now - 3 * 24 * hour, file_modified_app_at: null }),
    ];
    const grouped = groupSections(sortRecords(records, 'recently-opened'), 'recently-opened', now);
    expect(grouped.map((s) => [s.label, names(s.records)])).toEqual([
      ['Today', ['today']],
      ['This week', ['week']],
      ['Older', ['untimed', 'old']],
    ]);
    const reverse = groupSections(sortRecords(records, 'least-recently-opened'), 'least-recently-opened', now);
    expect(reverse.map((s) => [s.label, names(s.records)])).toEqual([
      ['Older', ['old', 'untimed']],
      ['This week', ['week']],
      ['Today', ['today']],
    ]);
  });

  it('takes the program\'s write time before the disk time', () => {
    const records = [file('a', { file_modified_app_at: 1, file_modified_disk_at: now }), file('b', { file_modified_disk_at: 2 })];
    expect(sorted(records, 'recently-opened')).toEqual(['b', 'a']);
  });

  it('compares names by digit runs, without case or accents, empty names last (first when descending)', () => {
    const records = [file('note10'), file(''), file('Note2'), file('éclair'), file('apple')];
    expect(sorted(records, 'name-asc')).toEqual(['apple', 'éclair', 'Note2', 'note10', '']);
    expect(sorted(records, 'name-desc')).toEqual(['', 'note10', 'Note2', 'éclair', 'apple']);
    expect(groupSections(sortRecords(records, 'name-asc'), 'name-asc', now)).toHaveLength(1);
  });

  it('counts a missing size as the largest and breaks ties by name, then path', () => {
    const records = [
      file('b', { size_bytes: 10 }),
      file('a', { size_bytes: 10, path: '/z/a' }),
      file('a', { size_bytes: 10, path: '/y/a' }),
      file('none'),
      file('small', { size_bytes: 1 }),
    ];
    expect(sortRecords(records, 'size-desc').map((r) => r.path)).toEqual(['/notes/none', '/y/a', '/z/a', '/notes/b', '/notes/small']);
    expect(sorted(records, 'size-asc')).toEqual(['small', 'a', 'a', 'b', 'none']);
  });
});

describe('restoring an unlinked record', () => {
  const list = [file('a'), file('b'), file('c')];

  it('puts it back where it was, clamped to a list that shrank meanwhile, never twice', () => {
    const { list: rest, index } = withoutPath(list, '/notes/b');
    expect(names(restoreAt(rest, list[1], index))).toEqual(['a', 'b', 'c']);
    expect(names(restoreAt([file('a')], list[2], 2))).toEqual(['a', 'c']);
    expect(names(restoreAt(list, list[1], 0))).toEqual(['a', 'b', 'c']);
  });
});

describe('a reloaded list', () => {
  it('keeps the shown record of every file that did not change, and takes the new one of each that did', () => {
    const shown = [file('a'), file('b', { size_bytes: 3 }), file('c')];
    const reloaded = [file('new'), file('c'), file('b', { size_bytes: 4 }), file('a', { document_generation: 2 })];
    const kept = keepUnchanged(shown, reloaded);
    expect(names(kept)).toEqual(['new', 'c', 'b', 'a']);
    expect(kept.map((r, i) => r === shown.find((s) => s.path === r.path) && r !== reloaded[i])).toEqual([false, true, false, false]);
    expect(kept[2].size_bytes).toBe(4);
    expect(kept[3].document_generation).toBe(2);
  });
});

describe('file menu', () => {
  const labels = (source: 'vellums' | 'local', os = 'linux') =>
    fileMenuEntries(source, os).map((e) => ('separator' in e ? '-' : e.label));

  it('offers duplicate as vellum and unlink for local files, rename and delete for vellums', () => {
    expect(labels('local')).toEqual(['Open', 'Show in File Manager', 'Copy Path', '-', 'Duplicate as Vellum', 'Unlink']);
    expect(labels('vellums')).toEqual(['Open', 'Show in File Manager', 'Copy Path', '-', 'Duplicate', 'Rename', 'Delete']);
    expect(labels('vellums', 'windows')[1]).toBe('Show in Explorer');
    expect(labels('local', 'macos')[1]).toBe('Show in Finder');
  });
});
