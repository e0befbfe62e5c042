// Whether the sidebar pane is expanded: the layout's pane, its toggle, Mod+B and the sidebar itself share it.
// `focusOnOpen`: whether this opening gives the sidebar's search the focus (not when the pane is restored
// open at start: the first keys belong to the editor).
export const sidebarContext = $state<{ open: boolean; focusOnOpen: boolean }>({ open: false, focusOnOpen: true });

/** The layout follows this state: expanding or collapsing the pane and writing the setting. */
export function setSidebarOpen(open: boolean, { focus = true }: { focus?: boolean } = {}): void {
  sidebarContext.focusOnOpen = focus;
  sidebarContext.open = open;
}

export function toggleSidebar(): void {
  setSidebarOpen(!sidebarContext.open);
}
