// The highlighted card of the library list and the keys that move it: Arrow Down and Arrow Up move and open,
// Enter opens. Cards carry their path in `data-sidebar-path`, which is how the visible ones are found.
import { tick } from 'svelte';
import type { FileSource } from '$lib/files/files-service';
import { bindShortcut } from '$lib/shortcuts/bind';

export interface NavigableRecord {
  path: string;
  source: FileSource;
}

export interface NavigatorOperations {
  records(): readonly NavigableRecord[];
  container(): HTMLElement | null | undefined;
  /** `byEnter`: Enter opened it, rather than an arrow key walking the list. */
  open(path: string, source: FileSource, byEnter: boolean): void;
}

const KEYS = ['ArrowDown', 'ArrowUp', 'Enter'] as const;

function isButtonInside(target: EventTarget | null, list: HTMLElement): boolean {
  return target instanceof Element && target !== list && list.contains(target) && !!target.closest('button, [role="button"]');
}
type Key = (typeof KEYS)[number];

export class SidebarKeyboardNavigator {
  index = $state(0);
  isKeyboardNavigating = $state(false);

  constructor(private readonly operations: NavigatorOperations) {}

  get highlightedPath(): string | undefined {
    const records = this.operations.records();
    return records.length ? records[Math.min(this.index, records.length - 1)].path : undefined;
  }

  /** The keys on the sidebar's own controls: active in text fields too. */
  inputHotkeys = (node: HTMLElement) => this.#bind(node, { ignoreInputs: false, yieldToControls: false });

  /** The keys on the list: not while the focus is in a text field inside it. */
  listHotkeys = (node: HTMLElement) => this.#bind(node, { ignoreInputs: true, yieldToControls: true });

  reset(): void {
    this.index = 0;
  }

  resetToFile(path: string | undefined): void {
    const at = this.#indexOf(path);
    this.index = at < 0 ? 0 : at;
  }

  focusHighlight(path: string): void {
    const at = this.#indexOf(path);
    if (at >= 0) this.index = at;
  }

  revealHighlight(path: string): void {
    this.focusHighlight(path);
    void this.#scrollHighlightIntoView();
  }

  scrollToTop(): void {
    this.operations.container()?.scrollTo({ top: 0 });
  }

  handleHighlight(path: string): void {
    if (!this.isKeyboardNavigating) this.focusHighlight(path);
  }

  pointerMoved(): void {
    this.isKeyboardNavigating = false;
  }

  /** Handles one key; false (and the default action kept) on an empty list. */
  press(key: Key): boolean {
    const records = this.operations.records();
    if (!records.length) return false;
    const last = records.length - 1;
    const current = Math.min(this.index, last);
    if (key !== 'Enter') {
      this.isKeyboardNavigating = true;
      const visible = this.#isVisible(records[current].path);
      if (key === 'ArrowDown') this.index = visible ? Math.min(current + 1, last) : this.#firstVisible(records, 0);
      else this.index = visible ? Math.max(current - 1, 0) : this.#lastVisible(records, last);
      void this.#scrollHighlightIntoView();
    }
    const record = records[Math.min(this.index, last)];
    this.operations.open(record.path, record.source, key === 'Enter');
    return true;
  }

  #bind(node: HTMLElement, { ignoreInputs, yieldToControls }: { ignoreInputs: boolean; yieldToControls: boolean }): () => void {
    const unbinds = KEYS.map((key) =>
      bindShortcut(
        key,
        (event) => {
          // A control inside the list (a card's menu button) that took the key keeps it; the filter tabs
          // take Enter too, yet Enter there still opens the highlighted file.
          if (yieldToControls && event.defaultPrevented) return;
          // A focused button inside the list (a matched line, "more lines", a card's menu) acts on its own
          // Enter: its handlers hear of the key only after the list's, so the list leaves the key alone.
          if (yieldToControls && key === 'Enter' && isButtonInside(event.target, node)) return;
          if (this.press(key)) event.preventDefault();
        },
        { target: node, ignoreInputs, preventDefault: false },
      ),
    );
    return () => unbinds.forEach((unbind) => unbind());
  }

  #indexOf(path: string | undefined): number {
    return path === undefined ? -1 : this.operations.records().findIndex((r) => r.path === path);
  }

  #cards(): HTMLElement[] {
    return [...(this.operations.container()?.querySelectorAll<HTMLElement>('[data-sidebar-path]') ?? [])];
  }

  #card(path: string): HTMLElement | undefined {
    return this.#cards().find((card) => card.dataset.sidebarPath === path);
  }

  #overlaps(card: HTMLElement): boolean {
    const box = this.operations.container()?.getBoundingClientRect();
    if (!box) return false;
    const rect = card.getBoundingClientRect();
    return rect.bottom > box.top && rect.top < box.bottom;
  }

  #isVisible(path: string): boolean {
    const card = this.#card(path);
    return !!card && this.#overlaps(card);
  }

  #visibleIndexes(records: readonly NavigableRecord[]): number[] {
    return this.#cards()
      .filter((card) => this.#overlaps(card))
      .map((card) => records.findIndex((r) => r.path === card.dataset.sidebarPath))
      .filter((i) => i >= 0);
  }

  #firstVisible(records: readonly NavigableRecord[], fallback: number): number {
    return this.#visibleIndexes(records)[0] ?? fallback;
  }

  #lastVisible(records: readonly NavigableRecord[], fallback: number): number {
    return this.#visibleIndexes(records).at(-1) ?? fallback;
  }

  async #scrollHighlightIntoView(): Promise<void> {
    await tick();
    const path = this.highlightedPath;
    if (path !== undefined) this.#card(path)?.scrollIntoView({ block: 'nearest', behavior: 'instant' });
  }
}
