// The welcome sequence's logic: when it is due, what finishing it stores and
// applies, and the keyboard focus cycle inside the screen.
import { StorageKeys } from '../storage/keys';
import type { Preferences } from '../prefs/preferences';

export type Appearance = 'current' | 'light' | 'dark' | 'system';
export type WelcomeLanguage = Preferences['language'];

export const APPEARANCES: readonly Appearance[] = ['current', 'light', 'dark', 'system'];
export const WELCOME_DONE = 'done';

/**
 * Due unless the completion key holds "done" (an unreadable storage counts as
 * not done). A JSON-quoted "done", as a settings restore may write it, counts
 * too, the same as for the splash window.
 */
export function isWelcomeDue(storage: Pick<Storage, 'getItem'>): boolean {
  try {
    const value = storage.getItem(StorageKeys.welcomeCompleted);
    return value !== WELCOME_DONE && value !== JSON.stringify(WELCOME_DONE);
  } catch {
    return true;
  }
}

/** The screen's own colours: dark for "dark", or for "system" while the system is dark. */
export function welcomeIsDark(appearance: Appearance, systemDark: boolean): boolean {
  return appearance === 'dark' || (appearance === 'system' && systemDark);
}

export interface WelcomeChoice {
  language: WelcomeLanguage;
  appearance: Appearance;
}

export interface WelcomeTarget {
  storage: Pick<Storage, 'setItem'>;
  getPreferences(): Preferences;
  setPreferences(fields: Partial<Preferences>): void;
  applyPreferences(): void;
}

/**
 * Stores and applies the choice, then marks the welcome as completed. Throws
 * when anything fails; the caller shows the save error and keeps the screen.
 */
export function finishWelcome(choice: WelcomeChoice, target: WelcomeTarget): void {
  const fields: Partial<Preferences> = { language: choice.language };
  if (choice.appearance !== 'current') fields.theme = choice.appearance;
  target.setPreferences(fields);
  // Stored here directly (not only through the store's own persisting, which
  // swallows failures) so that a full or blocked storage is reported.
  target.storage.setItem(StorageKeys.preferences, JSON.stringify(target.getPreferences()));
  target.applyPreferences();
  target.storage.setItem(StorageKeys.welcomeCompleted, WELCOME_DONE);
}

/** The index that Tab (or Shift+Tab) moves to among `count` stops, wrapping at both ends. */
export function nextFocusIndex(count: number, current: number, backwards: boolean): number {
  if (count <= 0) return -1;
  if (current < 0 || current >= count) return backwards ? count - 1 : 0;
  return (current + (backwards ? count - 1 : 1)) % count;
}
