// Binding key strings to actions, with the matching rules of the shortcut library: exact modifiers, the
// physical key deciding when the layout typed another character, and no plain keys inside text fields.
import { HotkeyManager, matchesKeyboardEvent, type HotkeyOptions, type Hotkey } from '@tanstack/hotkeys';

export type BindingOptions = Pick<HotkeyOptions, 'preventDefault' | 'stopPropagation' | 'ignoreInputs' | 'target' | 'enabled'>;

/** Binds one key string ("Mod+S") on key-down; returns the unbind operation. */
export function bindShortcut(keys: string, action: (event: KeyboardEvent) => void, options: BindingOptions = {}): () => void {
  const registration = HotkeyManager.getInstance().register(keys as Hotkey, (event) => action(event), options);
  return () => registration.unregister();
}

/** Whether a key press matches a key string, for handlers that look at events themselves. */
export function matchesShortcut(event: KeyboardEvent, keys: string): boolean {
  return matchesKeyboardEvent(event, keys as Hotkey);
}
