// Which operating system the page runs on, found once from the value the core injects before any script.

export const platformState = $state<{ ready: boolean; osType: string | undefined }>({
  ready: false,
  osType: undefined,
});

let pending: Promise<string> | undefined;

function readOsType(): string {
  const value = window.__TARNWICK__!.osType;
  if (typeof value !== 'string') throw new Error('no operating-system type was injected');
  return value;
}

export function initPlatform(): Promise<string> {
  pending ??= Promise.resolve().then(() => {
    let osType: string;
    try {
      osType = readOsType();
    } catch (e) {
      console.warn('[Platform] Failed to detect OS type', e);
      osType = 'windows';
    }
    platformState.osType = osType;
    platformState.ready = true;
    return osType;
  });
  return pending;
}

export function currentOsType(): string {
  return platformState.osType ?? 'windows';
}
