// Colours of the X screen over time, sampled by screen-colours.py on a grid while something happens.
import { spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { run, waitFor } from './harness.js';

const here = path.dirname(fileURLToPath(import.meta.url));

// Starts sampling; `stop()` ends it (once) and gives the grid's points and every distinct frame of colours.
export async function watchScreen() {
  const proc = spawn('python3', [path.join(here, 'screen-colours.py')], { stdio: ['pipe', 'pipe', 'inherit'] });
  let out = '';
  proc.stdout.on('data', (chunk) => (out += chunk));
  const ended = new Promise((resolve) => proc.on('exit', resolve));
  await waitFor('the screen sampler', () => {
    if (proc.exitCode !== null) throw new Error(`the sampler exited with ${proc.exitCode}`);
    return out.includes('\n');
  });
  let result;
  const finish = async () => {
    proc.stdin.end();
    await ended;
    const [head, ...rest] = out.trim().split('\n');
    const points = head.split(' ').slice(1).map((p) => p.split(',').map(Number));
    const frames = rest.map((line) => {
      const [ms, ...colours] = line.split(' ');
      return { ms: Number(ms), colours };
    });
    return { points, frames };
  };
  // Once only, however often it is asked.
  return { stop: () => (result ??= finish()) };
}

// The outer geometry of a window on the root.
export async function windowGeometry(id) {
  const { stdout } = await run('xwininfo', ['-id', id]);
  const field = (name) => Number(new RegExp(`${name}:\\s+(-?\\d+)`).exec(stdout)[1]);
  return { x: field('Absolute upper-left X'), y: field('Absolute upper-left Y'), width: field('Width'), height: field('Height') };
}

export const luma = (hex) => {
  const n = parseInt(hex.slice(1), 16);
  return 0.2126 * (n >> 16) + 0.7152 * ((n >> 8) & 0xff) + 0.0722 * (n & 0xff);
};
