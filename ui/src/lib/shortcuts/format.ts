// Display text of key strings, per platform.
import { findShortcut } from './table';

export type ShortcutPlatform = 'windows' | 'mac' | 'linux';

export function shortcutPlatform(osType: string | undefined): ShortcutPlatform {
  if (osType === 'macos') return 'mac';
  if (osType === 'linux') return 'linux';
  return 'windows';
}

const KEY_ALIASES: Record<string, string> = {
  esc: 'Escape',
  escape: 'Escape',
  return: 'Enter',
  enter: 'Enter',
  up: 'ArrowUp',
  down: 'ArrowDown',
  left: 'ArrowLeft',
  right: 'ArrowRight',
  arrowup: 'ArrowUp',
  arrowdown: 'ArrowDown',
  arrowleft: 'ArrowLeft',
  arrowright: 'ArrowRight',
  del: 'Delete',
  delete: 'Delete',
  backspace: 'Backspace',
  tab: 'Tab',
  space: 'Space',
  spacebar: 'Space',
  ' ': 'Space',
  home: 'Home',
  end: 'End',
  pageup: 'PageUp',
  pagedown: 'PageDown',
};

const KEY_SYMBOLS: Record<string, string> = {
  ArrowUp: '↑',
  ArrowDown: '↓',
  ArrowLeft: '←',
  ArrowRight: '→',
  Enter: '↵',
  Escape: 'Esc',
  Backspace: '⌫',
  Delete: '⌦',
  Tab: '⇥',
  Space: '␣',
};

type Modifier = 'Control' | 'Alt' | 'Shift' | 'Meta' | 'Mod';

const MODIFIER_NAMES: Record<string, Modifier> = {
  control: 'Control',
  ctrl: 'Control',
  shift: 'Shift',
  alt: 'Alt',
  option: 'Alt',
  meta: 'Meta',
  command: 'Meta',
  cmd: 'Meta',
  os: 'Meta',
  win: 'Meta',
  mod: 'Mod',
  commandorcontrol: 'Mod',
};

export function normalizeKeyName(key: string): string {
  const alias = KEY_ALIASES[key.toLowerCase()];
  if (alias) return alias;
  if (key.length === 1) return key.toUpperCase();
  if (/^f([1-9]|1[0-2])$/i.test(key)) return key.toUpperCase();
  return key;
}

const NAMES: Record<ShortcutPlatform, Record<'Control' | 'Alt' | 'Shift' | 'Meta', string>> = {
  windows: { Control: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Meta: 'Win' },
  linux: { Control: 'Ctrl', Alt: 'Alt', Shift: 'Shift', Meta: 'Super' },
  mac: { Control: '⌃', Alt: '⌥', Shift: '⇧', Meta: '⌘' },
};

export function formatShortcut(keyString: string, osType: string | undefined): string {
  const platform = shortcutPlatform(osType);
  // A trailing "+" is the plus key itself, not a separator.
  const pieces = keyString.endsWith('++') ? [...keyString.slice(0, -2).split('+'), '+'] : keyString.split('+');
  const key = pieces.pop() ?? '';
  const held = new Set<Modifier>();
  for (const piece of pieces) {
    const modifier = MODIFIER_NAMES[piece.toLowerCase()];
    if (modifier) held.add(modifier);
  }
  const primary = platform === 'mac' ? 'Meta' : 'Control';
  const other = platform === 'mac' ? 'Control' : 'Meta';
  if (held.has('Mod')) {
    held.delete('Mod');
    held.add(primary);
  }
  const names = NAMES[platform];
  const parts: string[] = [];
  if (held.has(primary) && !held.has(other)) {
    parts.push(names[primary]);
    if (held.has('Alt')) parts.push(names.Alt);
    if (held.has('Shift')) parts.push(names.Shift);
  } else {
    for (const m of ['Control', 'Alt', 'Shift', 'Meta'] as const) if (held.has(m)) parts.push(names[m]);
  }
  const normalized = normalizeKeyName(key);
  parts.push(KEY_SYMBOLS[normalized] ?? normalized);
  return parts.join(platform === 'mac' ? ' ' : '+');
}

/** A tooltip's text: the label and the display text of the shortcut's main key, e.g. "Save (Ctrl+S)". */
export function shortcutLabel(label: string, shortcutId: string, osType: string | undefined): string {
  const shortcut = findShortcut(shortcutId);
  if (shortcut.keys.length === 0) throw new Error(`Shortcut has no keys: ${shortcutId}`);
  return `${label} (${formatShortcut(shortcut.keys[0], osType)})`;
}
