// The core handles a window's requests in the order its page sent them, however long each body takes to
// read: a large request sent first is not overtaken by a small one sent after it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { Profile, launchReady, stopLaunch, cleanedUpAfterAll } from './lib/harness.js';

// The stored theme, read from the database file itself.
function storedTheme(profile) {
  const db = path.join(profile.env.XDG_DATA_HOME, 'app.tarnwick.Tarnwick', 'tarnwick.sqlite3');
  const read = 'import sqlite3, sys; r = sqlite3.connect(sys.argv[1]).execute("SELECT value FROM app_settings WHERE key = \'theme\'").fetchone(); print(r[0] if r else "")';
  return execFileSync('python3', ['-c', read, db], { encoding: 'utf8' }).trim();
}

const { launches, profiles } = cleanedUpAfterAll();

test('of two settings sent without waiting, the last one sent is stored, even behind a 5 MB body', { timeout: 180000 }, async () => {
  const profile = new Profile('request-order');
  profiles.push(profile);
  const app = await launchReady(profile, launches);
  const { driver } = app;
  const runs = 20;
  const outcomes = [];
  for (let i = 0; i < runs; i++) {
    const sent = await driver.executeAsyncScript(function (done) {
      const send = (body) => fetch('ipc://localhost/set_app_setting', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'Tarnwick-Invoke-Key': window.__TARNWICK__.invokeKey },
        body: JSON.stringify(body),
      }).then((r) => r.status);
      const large = send({ key: 'theme', value: 'dark', pad: 'x'.repeat(5 << 20) });
      const small = send({ key: 'theme', value: 'light' });
      Promise.all([large, small]).then(done, (e) => done(String(e)));
    });
    assert.deepEqual(sent, [200, 200], `run ${i + 1}`);
    outcomes.push(storedTheme(profile));
  }
  assert.deepEqual(outcomes, Array(runs).fill('light'));
  await stopLaunch(app, launches);
});
