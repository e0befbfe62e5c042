// The sidebar pane's remembered width, its open/close animation, and which of its changes reach the settings.
import { saveSetting, saveSettingDelayed } from '$lib/stores/settings.svelte';

export const SIDEBAR_MIN_WIDTH = 15;
export const SIDEBAR_MAX_WIDTH = 30;
export const SIDEBAR_DEFAULT_WIDTH = 20;
// Ends an animation whose transition never reports its end (no size change, a hidden window).
const ANIMATION_FALLBACK_MS = 1000;

/** The width as the settings keep it: a whole number of percent within the pane's limits. */
export function sidebarWidthSetting(size: number): number {
  return Math.min(SIDEBAR_MAX_WIDTH, Math.max(SIDEBAR_MIN_WIDTH, Math.round(size)));
}

/** A drag reports many sizes: only the one the drag rests on for 300 ms is written. */
export function persistSidebarWidth(size: number): void {
  saveSettingDelayed('sidebar_width', String(sidebarWidthSetting(size)), 300);
}

export function persistSidebarOpen(open: boolean): void {
  saveSetting('sidebar_open', String(open)).catch((e) => console.warn('[AppSettings] Failed to save sidebar_open', e));
}

export class SidebarPane {
  /** Last width of the expanded pane, in percent of the window's width. */
  width = $state(SIDEBAR_DEFAULT_WIDTH);
  /** Until the settings were read, nothing is written back: the stored values would be lost. */
  settingsLoaded = $state(false);
  animating = $state(false);
  animatingOpen = $state(false);
  #fallback: ReturnType<typeof setTimeout> | undefined;

  /** The settings were read (`width` is the stored one) or reading failed (no width: the default stays). */
  loaded(width?: number): void {
    if (width !== undefined) this.width = width;
    this.settingsLoaded = true;
  }

  openChanged(open: boolean): void {
    if (this.settingsLoaded) persistSidebarOpen(open);
  }

  /** Sizes passed through while closing are on their way to 0, not a width the user chose. */
  resized(size: number): void {
    if (size <= 0 || (this.animating && !this.animatingOpen)) return;
    this.width = size;
    if (this.settingsLoaded) persistSidebarWidth(size);
  }

  startAnimation(opening: boolean): void {
    clearTimeout(this.#fallback);
    this.animating = true;
    this.animatingOpen = opening;
    this.#fallback = setTimeout(() => this.endAnimation(), ANIMATION_FALLBACK_MS);
  }

  endAnimation(): void {
    clearTimeout(this.#fallback);
    this.#fallback = undefined;
    this.animating = false;
    this.animatingOpen = false;
  }
}
