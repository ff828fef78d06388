// The page's shortcut store and its listeners: key presses are caught on the
// window in the capture phase so the store sees them before the page's other
// handlers; Control+wheel is stopped from zooming the page.
import { get, writable } from 'svelte/store';
import { confirmController } from '../bridge/confirm';
import { pageStorage } from '../storage/storage';
import { preferences } from '../services/services';
import { focusUsesKeys } from './focus';
import { ShortcutStore, type ShortcutEnvironment } from './store';

/** Set while the welcome screen is shown: shortcuts are off then. */
export const welcomeShown = writable(false);

const pageEnvironment: ShortcutEnvironment = {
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

export const shortcuts = new ShortcutStore(
  pageStorage(),
  {
    welcomeShown: () => get(welcomeShown),
    settingsOpen: () => get(preferences.open),
    confirmOpen: () => confirmController.isOpen(),
    focusUsesKeys: () => focusUsesKeys(document.activeElement as HTMLElement | null),
  },
  typeof window === 'undefined' ? null : pageEnvironment,
);

// Closing the settings dialog ends any recording.
preferences.open.subscribe((open) => {
  if (!open) shortcuts.endRecording();
});

export { SHORTCUT_ACTIONS, DEFAULT_BINDINGS, actionLabelKey, type ShortcutAction } from './actions';
export { displayKey } from './keyText';
