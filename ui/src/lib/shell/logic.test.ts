import { describe, expect, it } from 'vitest';
import { hasFeature, type FeatureName } from '$lib/editor/features';
import { shortcutGroups } from '$lib/shortcuts/table';
import {
  defaultIndentDescription,
  dropOverlayText,
  editorExcerpt,
  availableShortcutGroups,
  filterShortcutGroups,
  parseLineNumber,
  renameError,
  stemSelection,
  windowTitle,
} from './logic';

describe('names', () => {
  it.each([
    [undefined, 'New Vellum'],
    ['/home/a/notes.md', 'notes.md'],
    ['C:\\work\\todo.txt', 'todo.txt'],
    ['/home/a/', 'New Vellum'],
  ])('title of %s is %s', (path, title) => expect(windowTitle(path)).toBe(title));

  it.each([
    ['notes.backup.md', [0, 12]],
    ['.env', [0, 4]],
    ['README', [0, 6]],
  ])('rename selects the stem of %s', (name, range) => expect(stemSelection(name)).toEqual(range));

  it.each([
    ['   ', 'File name cannot be empty.'],
    ['a/b', 'File name cannot contain path separators.'],
    ['a\\b', 'File name cannot contain path separators.'],
    [' ok.md ', null],
  ])('new name %j', (name, error) => expect(renameError(name)).toBe(error));

  it('cuts the excerpt without leaving half a surrogate pair', () => {
    const emoji = '😀';
    expect(editorExcerpt('a'.repeat(8191) + emoji + 'b')).toBe('a'.repeat(8191));
    expect(editorExcerpt('a'.repeat(8190) + emoji + 'b')).toBe('a'.repeat(8190) + emoji);
    expect(editorExcerpt('short')).toBe('short');
  });
});

describe('drop card', () => {
  it.each([
    [1, false, 'Open in Tarnwick', 'Release anywhere in this window'],
    [3, false, 'Add 3 files to Tarnwick', 'Release anywhere — the last file opens'],
    [1, true, 'Open in Tarnwick', 'Release now — it’ll open when the dialog closes'],
    [2, true, 'Add 2 files to Tarnwick', 'Release now — they’ll be queued until the dialog closes'],
  ])('%i files, dialog open %s', (count, dialog, title, line) => expect(dropOverlayText(count, dialog)).toEqual({ title, line }));
});

describe('shortcut search', () => {
  const ids = (query: string, os = 'windows') =>
    filterShortcutGroups(shortcutGroups, query, os).flatMap((g) => g.shortcuts.map((s) => s.id));

  it('matches formatted keys and the registry strings alike', () => {
    expect(ids('ctrl+shift')).toEqual(ids('mod+shift'));
    expect(ids('ctrl+shift')).toContain('save-file-as');
  });
  it('keeps a whole group whose label matches', () => {
    const csv = filterShortcutGroups(shortcutGroups, 'csv', 'windows');
    expect(csv.map((g) => g.id)).toEqual(['csv-table']);
    expect(csv[0].shortcuts).toHaveLength(shortcutGroups.find((g) => g.id === 'csv-table')!.shortcuts.length);
  });
  it('leaves nothing for a query without match', () => expect(filterShortcutGroups(shortcutGroups, 'zzzz', 'linux')).toEqual([]));
  it('lists the CSV table\'s keys only once the table has arrived', () => {
    const groupIds = (...features: FeatureName[]) =>
      availableShortcutGroups(shortcutGroups, (f) => hasFeature(f, new Set(features))).map((g) => g.id);
    expect(groupIds()).not.toContain('csv-table');
    expect(groupIds()).toHaveLength(shortcutGroups.length - 1);
    expect(groupIds('csvTable')).toContain('csv-table');
  });
});

describe('shortcuts of features not present', () => {
  const listed = (...features: FeatureName[]) =>
    availableShortcutGroups(shortcutGroups, (f) => hasFeature(f, new Set(features))).flatMap((g) => g.shortcuts.map((s) => s.id));

  it('lists neither the transformations nor the table rows until those features register', () => {
    const none = listed();
    expect(none).not.toContain('transformations');
    expect(none.some((id) => id.startsWith('csv-'))).toBe(false);
    expect(none).toContain('save-file');
    expect(filterShortcutGroups(availableShortcutGroups(shortcutGroups, () => false), 'csv', 'linux')).toEqual([]);
  });
  it('lists each once its feature registers', () => {
    expect(listed('transformations')).toContain('transformations');
    const withTable = listed('csvTable');
    expect(withTable).toContain('csv-undo');
    expect(withTable).not.toContain('transformations');
  });
});

describe('go to line and indentation labels', () => {
  it.each([
    ['0', null],
    ['12a', null],
    ['11', null],
    [' 4 ', 4],
    ['10', 10],
  ])('%j of 10 lines', (value, line) => expect(parseLineNumber(value, 10)).toBe(line));

  it('describes the default indentation', () => {
    expect(defaultIndentDescription('spaces', 1)).toBe('1 space');
    expect(defaultIndentDescription('spaces', 4)).toBe('4 spaces');
    expect(defaultIndentDescription('tab', 4)).toBe('4-wide tab');
  });
});
