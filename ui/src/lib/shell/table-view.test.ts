// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { registerFeature, resetFeatures } from '$lib/editor/features';
import { uiState } from '$lib/stores/ui-state.svelte';
import { tableViewOffered } from './edit-actions';

afterEach(() => {
  resetFeatures();
  uiState.fileType = 'text';
});

// Table View without a table would put the core's autosave into table mode with nothing to save from.
describe('Table View in the action bar', () => {
  it('is offered for a CSV document only once the CSV table has arrived', () => {
    uiState.fileType = 'csv';
    expect(tableViewOffered()).toBe(false);
    registerFeature('csvTable', { csvTableView: (() => {}) as never });
    expect(tableViewOffered()).toBe(true);
    uiState.fileType = 'markdown';
    expect(tableViewOffered()).toBe(false);
  });
});
