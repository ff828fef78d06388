// The canonical text of a key combination: "Mod" (Control or Command),
// "Alt", "Shift", then the key, joined by "+".

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** Keys that never form a binding on their own. */
const LONE_KEYS = new Set(['Shift', 'Control', 'Alt', 'Meta', 'Tab', 'Escape']);

export function keyText(event: KeyLike): string {
  const key = event.key ?? '';
  if (!key || key === 'Unidentified' || LONE_KEYS.has(key)) return '';
  const parts: string[] = [];
  if (event.ctrlKey || event.metaKey) parts.push('Mod');
  if (event.altKey) parts.push('Alt');
  if (event.shiftKey) parts.push('Shift');
  if (key === ' ') parts.push('Space');
  else if ([...key].length === 1) parts.push(key.toUpperCase());
  else parts.push(key);
  return parts.join('+');
}

/** Whether the press holds Control or Command. */
export function hasMod(event: Pick<KeyLike, 'ctrlKey' | 'metaKey'>): boolean {
  return event.ctrlKey || event.metaKey;
}

/** A binding as shown to the user: "Mod" as ⌘ on a Mac and Ctrl elsewhere; empty as `none`. */
export function displayKey(text: string, isMac: boolean, none: string): string {
  if (!text) return none;
  const parts = text === '+' ? ['+'] : splitKeyText(text);
  return parts.map((p) => (p === 'Mod' ? (isMac ? '⌘' : 'Ctrl') : p)).join('+');
}

/** Splits a key text into its parts; a "+" key keeps its own part ("Mod++"). */
function splitKeyText(text: string): string[] {
  const parts = text.split('+');
  const out: string[] = [];
  for (let i = 0; i < parts.length; i++) {
    if (parts[i] === '' && i === parts.length - 1 && out.length > 0) {
      out.push('+');
      break;
    }
    if (parts[i] !== '') out.push(parts[i]);
  }
  return out;
}

/** Whether a key press is one of the web view's reload keys. */
export function isReloadKey(event: KeyLike): boolean {
  if (event.key === 'F5' || event.key === 'BrowserRefresh') return true;
  return hasMod(event) && event.key.toLowerCase() === 'r';
}
