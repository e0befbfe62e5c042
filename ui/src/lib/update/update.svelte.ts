// The page's side of self-update: application information, checks on request and on a schedule, and
// installing after the unsaved-changes guard. Automatic answers that outlive their schedule are discarded.
import { invokeCommand } from '$lib/platform/bridge';
import { currentOsType } from '$lib/platform/platform.svelte';
import { openAboutDialog, unsavedChangesGuard } from '$lib/stores/dialogs.svelte';
import { preferences } from '$lib/stores/settings.svelte';
import { toast } from '$lib/toast';

export type UpdatePolicy = 'self-update' | 'system-managed' | 'disabled';
export type UpdateStatus =
  | 'idle'
  | 'checking'
  | 'up-to-date'
  | 'available'
  | 'installing'
  | 'installed'
  | 'error'
  | 'system-managed'
  | 'disabled';

export const INITIAL_UPDATE_MESSAGE = 'Check for updates to see whether a newer release is available.';
export const FIRST_AUTOMATIC_CHECK_MS = 5_000;
export const AUTOMATIC_CHECK_INTERVAL_MS = 86_400_000;

const POLICY_MESSAGES: Record<Exclude<UpdatePolicy, 'self-update'>, string> = {
  'system-managed': 'Updates for this build are managed by your package manager.',
  disabled: 'Updates are unavailable for this build.',
};

export interface UpdateState {
  appName: string;
  appVersion: string;
  updatePolicy: UpdatePolicy;
  updateStatus: UpdateStatus;
  updateMessage: string;
  currentVersion: string;
  availableVersion: string;
  updatePublishedAt: string;
  updateDiscoverySource: 'automatic' | 'manual' | null;
}

export const updateState = $state<UpdateState>({
  appName: 'Tarnwick',
  appVersion: '',
  updatePolicy: 'disabled',
  updateStatus: 'idle',
  updateMessage: INITIAL_UPDATE_MESSAGE,
  currentVersion: '',
  availableVersion: '',
  updatePublishedAt: '',
  updateDiscoverySource: null,
});

let infoLoaded = false;
let automaticGeneration = 0;

interface AppInfo {
  appName: string;
  appVersion: string;
  updatePolicy: UpdatePolicy;
}

interface CheckAnswer {
  status: 'up-to-date' | 'available';
  current_version: string;
  version?: string;
  published_at?: string | null;
  message: string;
}

export function updateErrorMessage(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message;
  if (typeof error === 'string' && error) return error;
  const message = (error as { message?: unknown } | null)?.message;
  if (error && typeof error === 'object' && typeof message === 'string' && message) return message;
  return fallback;
}

export function applyUpdatePolicy(policy: UpdatePolicy): void {
  updateState.updatePolicy = policy;
  if (policy === 'self-update') return;
  updateState.updateStatus = policy;
  updateState.updateMessage = POLICY_MESSAGES[policy];
}

export async function loadAppInfo(): Promise<void> {
  if (infoLoaded) return;
  const info = await invokeCommand<AppInfo>('get_app_info');
  updateState.appName = info.appName;
  updateState.appVersion = info.appVersion;
  updateState.currentVersion = info.appVersion;
  applyUpdatePolicy(info.updatePolicy);
  infoLoaded = true;
}

export async function showAbout(): Promise<void> {
  await loadAppInfo();
  openAboutDialog();
}

function automaticIsCurrent(generation: number | undefined): boolean {
  return (
    generation === automaticGeneration && preferences.automaticUpdateChecks && updateState.updatePolicy === 'self-update'
  );
}

function resetAutomaticResult(): void {
  if (updateState.updateDiscoverySource !== 'automatic') return;
  if (updateState.updateStatus === 'installing' || updateState.updateStatus === 'installed') return;
  updateState.updateStatus = 'idle';
  updateState.updateMessage = INITIAL_UPDATE_MESSAGE;
  updateState.currentVersion = updateState.appVersion;
  updateState.updateDiscoverySource = null;
  updateState.availableVersion = '';
  updateState.updatePublishedAt = '';
}

export interface CheckOptions {
  source?: 'manual' | 'automatic';
  notify?: boolean;
  openDialog?: boolean;
  automaticGeneration?: number;
}

export async function checkForUpdates(options: CheckOptions = {}): Promise<void> {
  const source = options.source ?? 'manual';
  const notify = options.notify ?? source === 'manual';
  const openDialog = options.openDialog ?? true;
  const automatic = source === 'automatic';
  const stale = () => automatic && !automaticIsCurrent(options.automaticGeneration);

  await loadAppInfo();
  if (stale()) return;
  if (openDialog) openAboutDialog();
  if (updateState.updatePolicy !== 'self-update') {
    applyUpdatePolicy(updateState.updatePolicy);
    if (notify) toast(updateState.updateMessage);
    return;
  }
  if (updateState.updateStatus === 'checking' || updateState.updateStatus === 'installing') return;

  updateState.updateStatus = 'checking';
  updateState.updateDiscoverySource = source;
  updateState.updateMessage = 'Checking for updates...';
  updateState.currentVersion = updateState.appVersion;
  updateState.availableVersion = '';
  updateState.updatePublishedAt = '';

  try {
    const answer = await invokeCommand<CheckAnswer>('check_for_updates');
    if (stale()) return resetAutomaticResult();
    updateState.currentVersion = answer.current_version;
    updateState.updateMessage = answer.message;
    if (answer.status === 'available') {
      updateState.updateStatus = 'available';
      updateState.availableVersion = answer.version ?? '';
      updateState.updatePublishedAt = answer.published_at ?? '';
      if (notify) toast(answer.message);
    } else {
      updateState.updateStatus = 'up-to-date';
      if (notify) toast.success(answer.message);
    }
  } catch (error) {
    if (stale()) return resetAutomaticResult();
    updateState.updateStatus = 'error';
    updateState.updateMessage = updateErrorMessage(error, 'Failed to check for updates.');
    if (notify) toast.error(updateState.updateMessage);
  }
}

/** Starts the background checks; the answer stops them (and makes a check in flight harmless). */
export function startAutomaticUpdateChecks(): () => void {
  const generation = ++automaticGeneration;
  const tick = () => {
    if (!automaticIsCurrent(generation)) return;
    const status = updateState.updateStatus;
    if (status === 'available' || status === 'installing' || status === 'installed') return;
    checkForUpdates({ source: 'automatic', notify: false, openDialog: false, automaticGeneration: generation }).catch(
      (e) => console.warn('[Updates] Automatic check failed', e),
    );
  };
  const first = setTimeout(tick, FIRST_AUTOMATIC_CHECK_MS);
  const every = setInterval(tick, AUTOMATIC_CHECK_INTERVAL_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
    if (generation === automaticGeneration) automaticGeneration++;
    resetAutomaticResult();
  };
}

export async function installUpdate(): Promise<void> {
  if (updateState.updatePolicy !== 'self-update' || updateState.updateStatus !== 'available') return;
  const mayLeave = await unsavedChangesGuard();
  openAboutDialog();
  if (!mayLeave) return;
  updateState.updateStatus = 'installing';
  updateState.updateMessage =
    currentOsType() === 'windows'
      ? 'Downloading the update. Tarnwick will close when the Windows installer starts.'
      : 'Downloading and installing the update. Tarnwick will not restart automatically.';
  try {
    const answer = await invokeCommand<{ version: string; message: string }>('install_available_update');
    updateState.updateStatus = 'installed';
    updateState.availableVersion = answer.version;
    updateState.updateMessage = answer.message;
    toast.success(answer.message);
  } catch (error) {
    updateState.updateStatus = 'error';
    updateState.updateMessage = updateErrorMessage(error, 'Failed to install update.');
    toast.error(updateState.updateMessage);
  }
}
