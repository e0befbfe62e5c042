// The notes folder of a profile as the tests read it from disk, and a seeded random source so that a
// failing round can be replayed.
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';

export const notesDir = (profile) => path.join(profile.env.HOME, 'Documents', 'Tarnwick');
export const notesFiles = (profile) => (existsSync(notesDir(profile)) ? readdirSync(notesDir(profile)) : []);
export const vellums = (profile) => notesFiles(profile).filter((f) => !f.startsWith('.'));
export const readVellum = (profile, name) => readFileSync(path.join(notesDir(profile), name), 'utf8');

export function seededRandom(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}
