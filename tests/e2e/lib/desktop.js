// The user's desktop as a profile sees it: default applications that only write down what they were given.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

// Makes a recording script the profile's default application for the given MIME types; the answer reads back
// every argument it was started with, in order.
export function recordDefaultApps(profile, mimeTypes) {
  const record = path.join(profile.root, 'launches.txt');
  const script = path.join(profile.root, 'record.sh');
  writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${record}'; done\n`);
  chmodSync(script, 0o755);
  const apps = path.join(profile.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(path.join(apps, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=${mimeTypes.map((m) => `${m};`).join('')}\n`);
  writeFileSync(path.join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${mimeTypes.map((m) => `${m}=recorder.desktop\n`).join('')}`);
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}
