// The main page's open-document session and its saving, for the parts of the shell that show or change them
// (status bar pickers, the encoding picker's save and reopen).
import type { DocumentSession } from './session.svelte';
import type { Saving } from './saving';

export const documentState = $state.raw<{ session: DocumentSession | undefined; saving: Saving | undefined }>({
  session: undefined,
  saving: undefined,
});
