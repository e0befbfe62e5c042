// Selection and copying in the Markdown preview, shared by the pane, the title bar and the Edit menu.
import { copyText } from '$lib/clipboard/large-copy';
import { uiState } from '$lib/stores/ui-state.svelte';
import { toast } from '$lib/toast';

let registered: HTMLElement | undefined;

export function registerPreviewElement(element: HTMLElement): void {
  registered = element;
}

export function unregisterPreviewElement(element: HTMLElement): void {
  if (registered === element) registered = undefined;
}

export const previewElement = () => registered;

export function activatePreview(): void {
  uiState.activeSurface = 'markdown-preview';
}

export const isPreviewActive = () => uiState.activeSurface === 'markdown-preview';

function inside(node: Node | null): boolean {
  return !!node && !!registered && registered.contains(node);
}

export function selectedPreviewText(): string {
  const selection = window.getSelection();
  if (!registered || !selection || selection.isCollapsed) return '';
  for (let i = 0; i < selection.rangeCount; i++) {
    const range = selection.getRangeAt(i);
    if (inside(range.commonAncestorContainer) || inside(range.startContainer) || inside(range.endContainer)) {
      return selection.toString();
    }
  }
  return '';
}

export const wholePreviewText = () => registered?.textContent ?? '';

/** Clears a selection that lies in the preview; true when there was one. */
export function clearPreviewSelection(): boolean {
  const selection = window.getSelection();
  if (!selection || (!inside(selection.anchorNode) && !inside(selection.focusNode))) return false;
  selection.removeAllRanges();
  return true;
}

export function focusPreview(): void {
  registered?.focus({ preventScroll: true });
}

export async function copyPreviewString(text: string): Promise<boolean> {
  if (!text) return false;
  try {
    await copyText(text);
  } catch {
    toast.error('Failed to copy text');
    return false;
  }
  focusPreview();
  return true;
}

/** The selected text of the preview, or all of it when nothing is selected. */
export const copyForPreview = () => copyPreviewString(selectedPreviewText() || wholePreviewText());

export function selectAllPreview(): void {
  if (!registered) return;
  const selection = window.getSelection();
  if (selection) {
    const range = document.createRange();
    range.selectNodeContents(registered);
    selection.removeAllRanges();
    selection.addRange(range);
  }
  activatePreview();
  focusPreview();
}
