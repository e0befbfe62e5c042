import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

// The native build writes the page into its own build tree, so that several build trees can share one ui/.
const pages = process.env.TARNWICK_PAGE_DIR ?? 'build';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({ pages, assets: pages, fallback: undefined, strict: true }),
    // The page is served from the root of its own origin: absolute asset paths and an empty base.
    paths: { relative: false },
    output: { bundleStrategy: 'split' },
  },
};

export default config;
