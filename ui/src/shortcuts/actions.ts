// The workspace actions that have a rebindable keyboard shortcut, in table
// order (the order that also decides stored duplicates), with their defaults.

export const SHORTCUT_ACTIONS = [
  'send',
  'search',
  'toggleSettings',
  'toggleHelp',
  'togglePort',
  'clearReceive',
  'pauseWave',
  'fitWave',
  'exportWave',
  'dataStream',
] as const;

export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

/** Action -> key text; an empty text means the action has no shortcut. */
export type ShortcutBindings = Record<ShortcutAction, string>;

export const DEFAULT_BINDINGS: Readonly<ShortcutBindings> = Object.freeze({
  send: 'Mod+Enter',
  search: 'Mod+F',
  toggleSettings: 'Mod+,',
  toggleHelp: 'Mod+/',
  togglePort: 'Mod+O',
  clearReceive: 'Mod+L',
  pauseWave: 'Space',
  fitWave: 'A',
  exportWave: 'Mod+S',
  dataStream: 'Mod+J',
});

/** The localisation key of an action's name. */
export function actionLabelKey(action: ShortcutAction): string {
  return `settings.${action}`;
}
