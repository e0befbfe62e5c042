// The core's table of transformations, read from src/transform/catalogue.cc by the page's build (vite.config.ts).
declare module 'virtual:transformations' {
  export const coreTransformations: readonly { id: string; wholeDocument: boolean; outputLanguage?: string }[];
}
