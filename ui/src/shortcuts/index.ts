// The page's shortcut store and its listeners: key presses are caught on the
// window in the capture phase so the store sees them before the page's other
// handlers; Control+wheel is stopped from zooming the page. Built once by the
// composition root (services/root.ts).
import { get, type Readable } from 'svelte/store';
import { ShortcutStore, type ShortcutEnvironment } from './store';

/** The browser window's key and wheel listeners. */
export const pageShortcutEnvironment: ShortcutEnvironment = {
  install(onKey, onWheel) {
    const key = (e: KeyboardEvent) => onKey(e);
    const wheel = (e: WheelEvent) => onWheel(e);
    window.addEventListener('keydown', key, true);
    window.addEventListener('wheel', wheel, { capture: true, passive: false });
    return () => {
      window.removeEventListener('keydown', key, true);
      window.removeEventListener('wheel', wheel, { capture: true });
    };
  },
};

export interface ShortcutDeps {
  storage: Pick<Storage, 'getItem' | 'setItem'>;
  /** Set while the welcome screen is shown: shortcuts are off then. */
  welcomeShown: Readable<boolean>;
  settingsOpen: Readable<boolean>;
  confirmOpen(): boolean;
  focusUsesKeys(): boolean;
  environment: ShortcutEnvironment | null;
}

export function createShortcuts(deps: ShortcutDeps): ShortcutStore {
  const shortcuts = new ShortcutStore(
    deps.storage,
    {
      welcomeShown: () => get(deps.welcomeShown),
      settingsOpen: () => get(deps.settingsOpen),
      confirmOpen: deps.confirmOpen,
      focusUsesKeys: deps.focusUsesKeys,
    },
    deps.environment,
  );
  // Closing the settings dialog ends any recording.
  deps.settingsOpen.subscribe((open) => {
    if (!open) shortcuts.endRecording();
  });
  return shortcuts;
}

export { ShortcutStore } from './store';
export { SHORTCUT_ACTIONS, DEFAULT_BINDINGS, actionLabelKey, type ShortcutAction } from './actions';
export { displayKey } from './keyText';
