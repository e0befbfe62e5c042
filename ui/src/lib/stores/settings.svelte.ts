// The page's half of the user settings: defaults, parse rules, the preferences store, writes and the theme.
import { invokeCommand } from '$lib/platform/bridge';

export type Theme = 'dark' | 'light';
export type StartupBehavior = 'new' | 'last';
export type IndentMode = 'spaces' | 'tab';
export type LineEnding = 'lf' | 'crlf';
export type Encoding = 'utf-8' | 'utf-8-bom' | 'utf-16le' | 'utf-16be' | 'windows-1252';

export const encodingOptions: ReadonlyArray<{ value: Encoding; label: string; shortLabel: string }> = [
  { value: 'utf-8', label: 'UTF-8', shortLabel: 'UTF-8' },
  { value: 'utf-8-bom', label: 'UTF-8 with BOM', shortLabel: 'UTF-8 BOM' },
  { value: 'utf-16le', label: 'UTF-16 LE', shortLabel: 'UTF-16 LE' },
  { value: 'utf-16be', label: 'UTF-16 BE', shortLabel: 'UTF-16 BE' },
  { value: 'windows-1252', label: 'Windows-1252', shortLabel: 'Windows 1252' },
];

export function isKnownEncoding(value: unknown): value is Encoding {
  return typeof value === 'string' && encodingOptions.some((o) => o.value === value);
}

export interface AppSettings {
  theme: Theme;
  fontSize: number;
  wordWrap: boolean;
  sidebarWidth: number;
  sidebarOpen: boolean;
  startupBehavior: StartupBehavior;
  lastActiveFile: string | null;
  defaultIndentMode: IndentMode;
  defaultIndentSize: number;
  confirmBeforeDelete: boolean;
  defaultLineEnding: LineEnding;
  defaultEncoding: Encoding;
  automaticUpdateChecks: boolean;
}

export type Preferences = Pick<
  AppSettings,
  | 'startupBehavior'
  | 'defaultIndentMode'
  | 'defaultIndentSize'
  | 'confirmBeforeDelete'
  | 'automaticUpdateChecks'
  | 'defaultLineEnding'
  | 'defaultEncoding'
>;

// Read once when the scripts load: a later change of the system preference waits for the next start.
const systemPrefersDark =
  typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia('(prefers-color-scheme: dark)').matches
    : false;

function integer(text: string | undefined, fallback: number): number {
  if (text === undefined || text.trim() === '') return fallback;
  const n = Number.parseInt(text, 10);
  return Number.isFinite(n) ? n : fallback;
}

/** Typed settings from the stored texts; an absent key or a text that is not accepted gives the default. */
export function parseSettings(stored: Record<string, string | undefined>): AppSettings {
  return {
    theme: stored.theme === 'dark' || stored.theme === 'light' ? stored.theme : systemPrefersDark ? 'dark' : 'light',
    fontSize: integer(stored.font_size, 14),
    wordWrap: stored.word_wrap === 'true',
    sidebarWidth: integer(stored.sidebar_width, 20),
    sidebarOpen: stored.sidebar_open === 'true',
    startupBehavior: stored.startup_behavior === 'last' ? 'last' : 'new',
    lastActiveFile: stored.last_active_file ?? null,
    defaultIndentMode: stored.default_indent_mode === 'tab' ? 'tab' : 'spaces',
    defaultIndentSize: integer(stored.default_indent_size, 2),
    confirmBeforeDelete: stored.confirm_before_delete !== 'false',
    defaultLineEnding: stored.default_line_ending === 'crlf' ? 'crlf' : 'lf',
    defaultEncoding: isKnownEncoding(stored.default_encoding) ? stored.default_encoding : 'utf-8',
    automaticUpdateChecks: stored.automatic_update_checks !== 'false',
  };
}

export async function loadAppSettings(): Promise<AppSettings> {
  return parseSettings(await invokeCommand<Record<string, string>>('get_all_settings'));
}

export function saveSetting(key: string, value: string): Promise<void> {
  return invokeCommand<void>('set_app_setting', { key, value });
}

const delayedWrites = new Map<string, ReturnType<typeof setTimeout>>();

/** Writes after `delay`; a newer value for the same key restarts the wait and replaces the older one. */
export function saveSettingDelayed(key: string, value: string, delay = 300): void {
  clearTimeout(delayedWrites.get(key));
  delayedWrites.set(
    key,
    setTimeout(() => {
      delayedWrites.delete(key);
      saveSetting(key, value).catch((e) => console.warn(`[AppSettings] Failed to save ${key}`, e));
    }, delay),
  );
}

// A rejected write keeps the new value for this run: the page only offers values the core accepts.
function write(key: string, value: string): void {
  saveSetting(key, value).catch((e) => console.warn(`[AppSettings] Failed to save ${key}`, e));
}

const defaults = parseSettings({});

export const preferences = $state<Preferences>({
  startupBehavior: defaults.startupBehavior,
  defaultIndentMode: defaults.defaultIndentMode,
  defaultIndentSize: defaults.defaultIndentSize,
  confirmBeforeDelete: defaults.confirmBeforeDelete,
  automaticUpdateChecks: defaults.automaticUpdateChecks,
  defaultLineEnding: defaults.defaultLineEnding,
  defaultEncoding: defaults.defaultEncoding,
});

export function applyPreferences(settings: AppSettings): void {
  preferences.startupBehavior = settings.startupBehavior;
  preferences.defaultIndentMode = settings.defaultIndentMode;
  preferences.defaultIndentSize = settings.defaultIndentSize;
  preferences.confirmBeforeDelete = settings.confirmBeforeDelete;
  preferences.automaticUpdateChecks = settings.automaticUpdateChecks;
  preferences.defaultLineEnding = settings.defaultLineEnding;
  preferences.defaultEncoding = settings.defaultEncoding;
}

export function setStartupBehavior(value: StartupBehavior): void {
  preferences.startupBehavior = value;
  write('startup_behavior', value);
}

export function setDefaultIndentMode(value: IndentMode): void {
  preferences.defaultIndentMode = value;
  write('default_indent_mode', value);
}

export function setDefaultIndentSize(value: number): void {
  const size = Math.min(8, Math.max(1, Math.round(value)));
  preferences.defaultIndentSize = size;
  write('default_indent_size', String(size));
}

export function setConfirmBeforeDelete(value: boolean): void {
  preferences.confirmBeforeDelete = value;
  write('confirm_before_delete', String(value));
}

export function setAutomaticUpdateChecks(value: boolean): void {
  preferences.automaticUpdateChecks = value;
  write('automatic_update_checks', String(value));
}

export function setDefaultLineEnding(value: LineEnding): void {
  preferences.defaultLineEnding = value;
  write('default_line_ending', value);
}

export function setDefaultEncoding(value: Encoding): void {
  preferences.defaultEncoding = value;
  write('default_encoding', value);
}

export const getDefaultLineEnding = (): LineEnding => preferences.defaultLineEnding;
export const getDefaultEncoding = (): Encoding => preferences.defaultEncoding;

export function setLastActiveDocument(handle?: { documentId: string; documentGeneration: number } | null): void {
  invokeCommand('set_last_active_document', {
    documentId: handle?.documentId ?? null,
    documentGeneration: handle?.documentGeneration ?? null,
  }).catch((e) => console.warn('[AppSettings] Failed to store the last active document', e));
}

export function initialTheme(): Theme {
  let stored: string | null = null;
  try {
    stored = window.localStorage.getItem('theme');
  } catch {
    // unreadable storage: the system preference decides
  }
  if (stored === 'dark' || stored === 'light') return stored;
  return systemPrefersDark ? 'dark' : 'light';
}

/** Switches the page's look; the local copy only serves the next first paint, the database stays authoritative. */
export function applyTheme(dark: boolean): void {
  document.documentElement.classList.toggle('dark', dark);
  const theme: Theme = dark ? 'dark' : 'light';
  window.localStorage.setItem('theme', theme);
  write('theme', theme);
}
