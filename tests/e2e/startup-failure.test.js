// A database the program cannot open is a start-up failure the user sees: a native dialog names it, and
// closing the dialog ends the program with status 101, the file left exactly as it was.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, readdirSync, truncateSync } from 'node:fs';
import path from 'node:path';
import { BINARY, Profile, run, waitFor, withTimeout } from './lib/harness.js';

test('a database truncated to 1,000 bytes is named in a dialog before the program exits with 101', { timeout: 60000 }, async () => {
  const profile = new Profile('broken-database');
  const dataDir = path.join(profile.env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick');
  const database = path.join(dataDir, 'tarnwick.sqlite3');
  truncateSync(database, 1000);
  const before = readFileSync(database);
  const folderBefore = readdirSync(dataDir).sort();

  // Started directly, as from the desktop: no WebDriver session can begin without a window.
  const program = spawn(BINARY, ['--automation'], { env: { ...process.env, ...profile.env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  program.stdout.on('data', (d) => (stdout += d));
  program.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => program.on('exit', (code) => resolve(code)));
  try {
    const dialog = await waitFor('the dialog on the screen', async () => {
      const { stdout: ids } = await run('xdotool', ['search', '--onlyvisible', '--pid', String(program.pid), '--name', 'could not start']);
      return ids.split('\n').filter(Boolean)[0];
    }, { timeout: 20000 });
    await waitFor('the dialog\'s texts', () => stdout.includes('startup-failure-dialog:'), { timeout: 10000 });
    const cause = stderr.split('\n')[0];  // GTK may warn after it
    assert.match(cause, /^Failed to build the application: /, 'the cause on standard error');
    const lines = stdout.split('\n').filter((l) => l.startsWith('startup-failure-dialog: ')).map((l) => l.slice(24));
    assert.deepEqual(lines, ['Tarnwick could not start', 'Tarnwick could not start', cause], 'title, heading and the cause');
    assert.equal(await Promise.race([exited.then(() => 'exited'), new Promise((r) => setTimeout(() => r('waiting'), 500))]), 'waiting',
      'the program waits for the dialog to be closed');

    await run('xdotool', ['windowactivate', '--sync', dialog]);
    await run('xdotool', ['key', 'Escape']);
    assert.equal(await withTimeout('the program to end once the dialog closed', exited, 15000), 101);
    assert.ok(readFileSync(database).equals(before), 'the database is untouched');
    assert.deepEqual(readdirSync(dataDir).sort(), folderBefore, 'nothing was moved or added beside it');
  } finally {
    program.kill('SIGKILL');
    profile.remove();
  }
});
