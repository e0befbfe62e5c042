// Typing as a user does: keys through the X keyboard (xdotool), one key event at a time through
// WebKit's queue, which WebDriver's keys never exercise.
import { Launch, Profile, run, visibleWindows, waitFor } from './harness.js';

// A fresh profile and program with the editor focused on the X side and in the page; `launches` and
// `profiles` keep them for the file's `after`; `args(profile)` gives the program's arguments, and `opened(driver)`
// says when the document they name shows (its editor replaces the first one, so the click waits for it);
// `env` adds to the program's environment.
export async function startTyping(name, launches, profiles, { args = () => [], opened, env = {} } = {}) {
  const profile = new Profile(name);
  profiles.push(profile);
  Object.assign(profile.env, env);
  const app = await Launch.start(profile, { args: args(profile) });
  launches.push(app);
  const { driver } = app;
  await waitFor('the editor', () => driver.executeScript('return !!document.querySelector(".cm-content")'), { timeout: 15000 });
  if (opened) await waitFor('the document named on the command line', () => opened(driver), { timeout: 15000 });
  const windows = await visibleWindows();
  await run('xdotool', ['windowactivate', '--sync', windows[windows.length - 1]]);
  await driver.findElement({ css: '.cm-content' }).click();
  await waitFor('the editor focused', () => driver.executeScript('return !!document.activeElement?.closest(".cm-content")'));
  return { profile, app, driver };
}

export const typeKeys = (text, delayMs) => run('xdotool', ['type', '--delay', String(delayMs), text], { timeout: 20000 });

// The program ends by itself once its window closed.
export async function endRound(app, launches) {
  await app.waitForProgramExit(20000);
  await app.stop();
  launches.splice(launches.indexOf(app), 1);
}
