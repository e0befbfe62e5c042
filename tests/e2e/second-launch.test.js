// A second launch of the real program hands its files to the running one and ends with status 0.
// The primary runs without automation mode, since automation mode never hands over.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { BINARY, Profile, waitFor } from './lib/harness.js';

function trackedCount(db, file) {
  const script = 'import sqlite3,sys; print(sqlite3.connect(sys.argv[1]).execute(' +
    '"select count(*) from tracked_files where path = ?", (sys.argv[2],)).fetchone()[0])';
  return Number(execFileSync('python3', ['-c', script, db, file]).toString().trim());
}

test('a second launch reaches the running program, exits 0 and its file is tracked', async (t) => {
  const profile = new Profile('second-launch');
  t.after(() => profile.remove());
  const root = profile.root;
  const env = { ...process.env, ...profile.env };
  const db = path.join(env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick', 'tarnwick.sqlite3');

  const primary = spawn(BINARY, [], { env, stdio: 'ignore' });
  t.after(() => primary.kill('SIGKILL'));
  const statePath = path.join(env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick', '.window-state.json');
  await waitFor('the primary to show its window', () => existsSync(statePath) && primary.exitCode === null, { timeout: 20000 });

  const work = path.join(root, 'work folder');
  mkdirSync(work);
  const file = path.join(work, 'from second launch.txt');
  writeFileSync(file, 'hello\n');
  const second = spawn(BINARY, ['from second launch.txt'], { env, cwd: work, stdio: 'ignore' });
  const status = await new Promise((resolve) => second.on('exit', (code) => resolve(code)));
  assert.equal(status, 0);
  await waitFor('the handed-over file to be tracked', () => trackedCount(db, file) === 1, { timeout: 10000 });
  assert.equal(primary.exitCode, null, 'the primary keeps running');
});
