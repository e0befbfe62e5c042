// Files the system asked us to open (a file manager, the command line, a second launch): the core queues
// them; the page takes them one at a time, never while a dialog is open, and opens the last of each request.
import { invokeCommand } from '$lib/platform/bridge';
import type { DocumentDescriptor } from '$lib/files/files-service';
import { dialogState, unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import { toast } from '$lib/toast';
import { errorMessageOf } from './model';

export interface ExternalOpenRequest {
  document: DocumentDescriptor | null;
  requestedCount: number;
  acceptedCount: number;
  newlyTrackedCount: number;
  skippedCount: number;
}

export interface ExternalOpenTarget {
  isCurrentDocument(descriptor: DocumentDescriptor): boolean;
  openDocumentFromDescriptor(descriptor: DocumentDescriptor): Promise<void>;
}

export class ExternalOpens {
  /** Start-up has settled the first document: requests may be taken from now on. */
  ready = false;
  /** A request arrived or was taken: start-up no longer reopens the last active document. */
  seen = false;
  held: ExternalOpenRequest | undefined;
  #chain: Promise<void> = Promise.resolve();

  constructor(private readonly target: ExternalOpenTarget) {}

  onPending(): void {
    this.seen = true;
    if (this.ready && dialogState.active.type === 'none') void this.drain('Could not process the incoming files.');
  }

  /** Drains run one after another; a failed one does not stop the next. */
  drain(fallback: string): Promise<void> {
    const next = this.#chain.then(() => this.#drainOnce());
    this.#chain = next.catch((failure) => {
      toast.error(errorMessageOf(failure, fallback));
    });
    return this.#chain;
  }

  async #drainOnce(): Promise<void> {
    if (dialogState.active.type !== 'none') return;
    for (;;) {
      const request = this.held ?? (await invokeCommand<ExternalOpenRequest | null>('take_external_open_request'));
      if (!request) return;
      if (dialogState.active.type !== 'none') {
        this.held = request;
        return;
      }
      this.held = undefined;
      this.seen = true;
      reportExternalOpen(request);
      const document = request.document;
      if (!document || this.target.isCurrentDocument(document)) continue;
      if (await unsavedChangesGuard()) await this.target.openDocumentFromDescriptor(document);
    }
  }
}

export function reportExternalOpen(request: ExternalOpenRequest): void {
  const skipped = request.skippedCount;
  if (skipped > 0) {
    const one = skipped === 1;
    toast.warning(
      `${skipped} ${one ? 'file' : 'files'} could not be opened because ${one ? 'it was' : 'they were'} invalid, unavailable, or too large.`,
    );
  } else if (request.acceptedCount > 0 && !request.document) {
    toast.error('The files were added to the library, but the last file could not be opened.');
  } else if (request.newlyTrackedCount > 1) {
    toast.success(`${request.newlyTrackedCount} files were added to the library.`);
  }
}
