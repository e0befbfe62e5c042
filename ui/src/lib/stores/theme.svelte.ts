// Whether the page is dark, as components read it: the root element's "dark" class and nothing else.

export const themeState = $state({ dark: false });

export function watchTheme(): () => void {
  const root = document.documentElement;
  themeState.dark = root.classList.contains('dark');
  const observer = new MutationObserver(() => (themeState.dark = root.classList.contains('dark')));
  observer.observe(root, { attributes: true, attributeFilter: ['class'] });
  return () => observer.disconnect();
}
