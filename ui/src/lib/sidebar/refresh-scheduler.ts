// Merges the sidebar's many reasons to reload into as few loads as possible, one at a time, and holds back
// background reloads while the user walks the list, so that it does not reorder under the pointer or the keys.

export type RefreshPriority = 'immediate' | 'background';

export interface RefreshOptions {
  priority?: RefreshPriority;
  showLoading?: boolean;
}

export interface RefreshOperations {
  isSuppressed(): boolean;
  isSearchMode(): boolean;
  refreshRecent(showLoading: boolean): Promise<void>;
  refreshSearch(): Promise<void>;
}

interface Requests {
  active: boolean;
  recent: boolean;
  showLoading: boolean;
}

const none = (): Requests => ({ active: false, recent: false, showLoading: false });

export class SidebarRefreshScheduler {
  #requested = none();
  #deferred = none();
  #scheduled = false;
  #running = false;
  #destroyed = false;

  constructor(private readonly operations: RefreshOperations) {}

  /** A refresh of what is shown: the search in search mode, else the recent list. */
  requestActive(options: RefreshOptions = {}): void {
    if (this.#defers(options)) {
      this.#deferred.active = true;
      return;
    }
    this.#requested.active = true;
    this.#record(options);
  }

  requestRecent(options: RefreshOptions = {}): void {
    if (this.#defers(options)) {
      this.#deferred.recent = true;
      this.#deferred.showLoading ||= !!options.showLoading;
      return;
    }
    this.#requested.recent = true;
    this.#record(options);
  }

  releaseDeferred(): void {
    const deferred = this.#deferred;
    if (this.#destroyed || !(deferred.active || deferred.recent)) return;
    this.#requested.active ||= deferred.active;
    this.#requested.recent ||= deferred.recent;
    this.#requested.showLoading ||= deferred.showLoading;
    this.#deferred = none();
    this.#schedule();
  }

  destroy(): void {
    this.#destroyed = true;
    this.#requested = none();
    this.#deferred = none();
  }

  #defers(options: RefreshOptions): boolean {
    return (options.priority ?? 'background') === 'background' && this.operations.isSuppressed();
  }

  #record(options: RefreshOptions): void {
    this.#requested.showLoading ||= !!options.showLoading;
    this.#schedule();
  }

  #pending(): boolean {
    return this.#requested.active || this.#requested.recent;
  }

  #schedule(): void {
    if (this.#destroyed || this.#scheduled || this.#running) return;
    this.#scheduled = true;
    queueMicrotask(() => {
      this.#scheduled = false;
      this.#run().catch((e) => console.error('Failed to refresh library sidebar:', e));
    });
  }

  async #run(): Promise<void> {
    if (this.#destroyed || this.#running) return;
    this.#running = true;
    try {
      // Requests arriving during a load are taken by the next round.
      while (!this.#destroyed && this.#pending()) {
        const { active, recent, showLoading } = this.#requested;
        this.#requested = none();
        const searchMode = this.operations.isSearchMode();
        if (recent || (active && !searchMode)) await this.operations.refreshRecent(showLoading);
        if (!this.#destroyed && active && searchMode && this.operations.isSearchMode()) await this.operations.refreshSearch();
      }
    } finally {
      this.#running = false;
      if (this.#pending()) this.#schedule();
    }
  }
}
