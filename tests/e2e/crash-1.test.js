// A program killed at random moments while it saves large texts leaves its vellum whole and, after the
// next start, no temporary file. Fifteen kills per file, so that each file stays within its time limit.
import { test, after } from 'node:test';
import { crashRounds } from './lib/crash-rounds.js';

const launches = [];
const profiles = [];
after(async () => {
  for (const app of launches) await app.stop();
  for (const profile of profiles) profile.remove();
});

test('SIGKILL at 15 random moments while 1-10 MB texts are pasted and saved (seed 3101)', { timeout: 280000 }, async () => {
  await crashRounds({ seed: 3101, kills: 15, launches, profiles });
});
