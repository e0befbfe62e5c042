// A test home whose default application for the given MIME types (web links, folders, file types) is a
// script that writes its arguments to a file: what the program hands to the desktop is read back from it.
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';

export function recordingHandler(profile, mimeTypes) {
  const record = path.join(profile.root, 'launches.txt');
  const script = path.join(profile.root, 'record.sh');
  writeFileSync(script, `#!/bin/sh\nfor a in "$@"; do printf '%s\\n' "$a" >> '${record}'; done\n`);
  chmodSync(script, 0o755);
  const apps = path.join(profile.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  writeFileSync(path.join(apps, 'recorder.desktop'),
    `[Desktop Entry]\nType=Application\nName=Recorder\nExec=${script} %u\nMimeType=${mimeTypes.map((t) => `${t};`).join('')}\n`);
  writeFileSync(path.join(profile.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    `[Default Applications]\n${mimeTypes.map((t) => `${t}=recorder.desktop\n`).join('')}`);
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}
