// What the splash window shows, decided from the page's stored settings and
// the core's colours. No DOM here: splashPage.ts applies it.

import type { SplashColors } from '../bridge/types';

export type Language = 'zh' | 'en';

/** The part of the Storage interface the splash reads. */
export interface StoredValues {
  getItem(key: string): string | null;
}

export const PREFERENCES_KEY = 'serial.preferences.v2';
export const LEGACY_LANGUAGE_KEY = 'serialLang';
export const WELCOME_KEY = 'serial.welcome.completed.v1';
export const VERSION_TEXT = `V${__TIDEWIRE_VERSION__}`;

const TITLES: Record<Language, string> = { zh: 'Tidewire', en: 'Tidewire' };

/** A stored text, whether it was saved raw or JSON-encoded. */
function storedText(raw: string | null): string | null {
  if (raw === null) return null;
  try {
    const value: unknown = JSON.parse(raw);
    return typeof value === 'string' ? value : raw;
  } catch {
    return raw;
  }
}

/** The interface language: the preference, then the older key, then Chinese. */
export function pickLanguage(storage: StoredValues, browserLanguage: string): Language {
  try {
    let choice: string | null = null;
    const prefs = storage.getItem(PREFERENCES_KEY);
    if (prefs !== null) {
      const parsed: unknown = JSON.parse(prefs);
      if (parsed && typeof parsed === 'object' && typeof (parsed as { language?: unknown }).language === 'string') {
        choice = (parsed as { language: string }).language;
      }
    }
    choice ??= storedText(storage.getItem(LEGACY_LANGUAGE_KEY));
    choice ??= 'zh';
    if (choice === 'system') choice = browserLanguage.toLowerCase().startsWith('zh') ? 'zh' : 'en';
    return choice === 'en' ? 'en' : 'zh';
  } catch {
    return 'zh';
  }
}

/** Only returning users see the splash, and only inside the desktop shell. */
export function shouldShowSplash(storage: StoredValues, insideShell: boolean): boolean {
  if (!insideShell) return false;
  try {
    return storedText(storage.getItem(WELCOME_KEY)) === 'done';
  } catch {
    return false;
  }
}

export function splashTitle(language: Language): string {
  return TITLES[language];
}

export type { SplashColors } from '../bridge/types';

/** The container's background: the theme colour at about 90 % opacity. */
export function containerBackground(colors: SplashColors): string {
  return `${colors.bg}e6`;
}
