// After a large text was replaced the web view keeps the released memory until it feels pressure: a short-lived
// allocation gives it that nudge.
import { invokeCommand } from '$lib/platform/bridge';
import { initPlatform } from '$lib/platform/platform.svelte';

const MIB = 1_048_576;
let nudging = false;

/** After a large text was replaced, prompts the web view to give the released memory back. */
export function memoryPressureNudge(oldLength: number, newLength: number): void {
  const before = 2 * oldLength;
  const after = 2 * newLength;
  if (before < 16 * MIB || before - after < 8 * MIB || (before - after) / before < 0.35 || after / before > 0.7) return;
  if (nudging) return;
  nudging = true;
  (async () => {
    if ((await initPlatform()) === 'macos') return;
    const info = await invokeCommand<{ available: number; used: number }>('get_memory_info');
    const availableMib = info.available / MIB;
    const usedMib = info.used / MIB;
    if (availableMib < 500) return;
    const size = Math.min(Math.min(Math.max(usedMib * 0.05, 20), 150), availableMib / 4);
    if (size <= 0) return;
    await new Promise((resolve) => setTimeout(resolve, 100));
    const buffer = new Uint8Array(Math.floor(size * MIB));
    for (let i = 0; i < buffer.length; i += 4096) buffer[i] = 1;
  })()
    .catch((failure) => console.warn('[GC Pressure]', failure))
    .finally(() => {
      nudging = false;
    });
}
