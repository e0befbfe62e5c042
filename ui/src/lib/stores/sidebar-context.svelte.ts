// Whether the sidebar pane is expanded: the layout's pane, its toggle, Mod+B and the sidebar itself share it.
export const sidebarContext = $state<{ open: boolean }>({ open: false });

/** The layout follows this state: expanding or collapsing the pane and writing the setting. */
export function setSidebarOpen(open: boolean): void {
  sidebarContext.open = open;
}

export function toggleSidebar(): void {
  setSidebarOpen(!sidebarContext.open);
}
