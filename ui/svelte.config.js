import adapter from '@sveltejs/adapter-static';
import { vitePreprocess } from '@sveltejs/vite-plugin-svelte';

/** @type {import('@sveltejs/kit').Config} */
const config = {
  preprocess: vitePreprocess(),
  kit: {
    adapter: adapter({ pages: 'build', assets: 'build', fallback: undefined, strict: true }),
    // The page is served from the root of its own origin, so absolute asset paths and an empty base.
    paths: { relative: false },
    output: { bundleStrategy: 'split' },
  },
};

export default config;
