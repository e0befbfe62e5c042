// One tooltip for the whole page. A trigger only carries a few listeners: the sidebar lists 120 cards with
// four tooltips each, and a tooltip component of its own per trigger made mounting the list several times
// slower. Timing: open after 500 ms over a trigger, at once when a tooltip showed within the last 300 ms or
// when the trigger takes the keyboard focus; close when the pointer leaves or presses, on blur and on Escape.

export type Side = 'top' | 'right' | 'bottom' | 'left';
export type Align = 'start' | 'center' | 'end';

export interface TooltipContent {
  text: string;
  side: Side;
  align: Align;
  /** Room the tooltip keeps from the window's top edge (the macOS title bar sits over the page). */
  topPadding: number;
}

export const OPEN_DELAY_MS = 500;
export const SKIP_DELAY_MS = 300;
export const TOOLTIP_OFFSET = 6;

export interface ShownTooltip {
  anchor: HTMLElement;
  /** Read while shown, so that a text that changes meanwhile shows at once. */
  content: () => TooltipContent;
}

export class TooltipLayer {
  shown = $state.raw<ShownTooltip | undefined>(undefined);
  #timer: ReturnType<typeof setTimeout> | undefined;
  #waiting: HTMLElement | undefined;
  #closedAt = -Infinity;

  constructor(private readonly now: () => number = () => performance.now()) {}

  /** The pointer came over a trigger. */
  hover(anchor: HTMLElement, content: () => TooltipContent): void {
    this.#cancel();
    if (this.shown || this.now() - this.#closedAt < SKIP_DELAY_MS) {
      this.#show(anchor, content);
      return;
    }
    this.#waiting = anchor;
    this.#timer = setTimeout(() => {
      this.#timer = this.#waiting = undefined;
      if (anchor.isConnected) this.#show(anchor, content);
    }, OPEN_DELAY_MS);
  }

  /** A trigger took the keyboard focus. */
  focus(anchor: HTMLElement, content: () => TooltipContent): void {
    this.#cancel();
    this.#show(anchor, content);
  }

  /** The pointer left or pressed, the focus went, or the trigger is going: its tooltip closes or never opens. */
  leave(anchor: HTMLElement): void {
    if (this.#waiting === anchor) this.#cancel();
    if (this.shown?.anchor === anchor) this.hide();
  }

  hide(): void {
    this.#cancel();
    if (!this.shown) return;
    this.shown = undefined;
    this.#closedAt = this.now();
  }

  #show(anchor: HTMLElement, content: () => TooltipContent): void {
    if (this.shown?.anchor === anchor && this.shown.content === content) return;
    this.shown = { anchor, content };
  }

  #cancel(): void {
    clearTimeout(this.#timer);
    this.#timer = this.#waiting = undefined;
  }
}

export const tooltips = new TooltipLayer();

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

const PADDING = 8;

/**
 * Where the tooltip's top-left corner goes: on the asked side of the anchor, on the opposite side when it does
 * not fit there and does there, then moved along and across into the window with 8 px to spare.
 */
export function placeTooltip(
  anchor: Box,
  size: { width: number; height: number },
  viewport: { width: number; height: number },
  side: Side,
  align: Align,
  topPadding = 0,
): { left: number; top: number; side: Side } {
  const minTop = Math.max(PADDING, topPadding);
  const fits = (s: Side) => {
    switch (s) {
      case 'top':
        return anchor.top - TOOLTIP_OFFSET - size.height >= minTop;
      case 'bottom':
        return anchor.top + anchor.height + TOOLTIP_OFFSET + size.height <= viewport.height - PADDING;
      case 'left':
        return anchor.left - TOOLTIP_OFFSET - size.width >= PADDING;
      case 'right':
        return anchor.left + anchor.width + TOOLTIP_OFFSET + size.width <= viewport.width - PADDING;
    }
  };
  const opposite: Record<Side, Side> = { top: 'bottom', bottom: 'top', left: 'right', right: 'left' };
  const placed = !fits(side) && fits(opposite[side]) ? opposite[side] : side;
  const along = (start: number, length: number, extent: number) =>
    align === 'start' ? start : align === 'end' ? start + length - extent : start + (length - extent) / 2;
  let left: number;
  let top: number;
  if (placed === 'top' || placed === 'bottom') {
    left = along(anchor.left, anchor.width, size.width);
    top = placed === 'top' ? anchor.top - TOOLTIP_OFFSET - size.height : anchor.top + anchor.height + TOOLTIP_OFFSET;
  } else {
    top = along(anchor.top, anchor.height, size.height);
    left = placed === 'left' ? anchor.left - TOOLTIP_OFFSET - size.width : anchor.left + anchor.width + TOOLTIP_OFFSET;
  }
  const clamp = (value: number, min: number, max: number) => Math.max(min, Math.min(value, Math.max(min, max)));
  return {
    left: clamp(left, PADDING, viewport.width - PADDING - size.width),
    top: clamp(top, minTop, viewport.height - PADDING - size.height),
    side: placed,
  };
}
