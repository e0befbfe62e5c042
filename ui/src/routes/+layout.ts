// The page runs only inside the web view: no server rendering, one prerendered shell.
export const prerender = true;
export const ssr = false;
