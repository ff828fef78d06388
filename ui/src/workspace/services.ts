// The page-wide services of the workspace, created once the stored data has
// been restored and migrated (main.ts loads this module only then).
import { get } from 'svelte/store';
import { bridge } from '../bridge';
import { setLocale } from '../i18n/locale';
import { MemoryStorage } from '../prefs/memoryStorage';
import { pageStorage } from '../prefs/storage';
import { PreferencesStore, type PrefsEnvironment } from '../prefs/store';
import { editedThemeColors, receiveVariables, themeColors } from '../theme/colors';
import { ThemeManager } from '../theme/manager';
import { getTheme } from '../theme/themes';

export const storage: Storage = pageStorage() ?? new MemoryStorage();

const darkQuery = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;

const prefsEnvironment: PrefsEnvironment = {
  prefersDark: () => darkQuery?.matches === true,
  browserLanguage: () => (typeof navigator !== 'undefined' ? navigator.language || '' : ''),
  setDensity: (density) => document.documentElement.setAttribute('data-density', density),
  setLocale: (language) => setLocale(language),
  logConfigure: (level, file) => bridge.logConfigure(level, file),
  onSystemChange(callback) {
    darkQuery?.addEventListener('change', callback);
    window.addEventListener('languagechange', callback);
    return () => {
      darkQuery?.removeEventListener('change', callback);
      window.removeEventListener('languagechange', callback);
    };
  },
};

export const preferences = new PreferencesStore(storage, prefsEnvironment);

export const themeManager = new ThemeManager({
  setBodyTheme: (id) => document.body.setAttribute('data-theme', id),
  readVariable: (name) => getComputedStyle(document.body).getPropertyValue(name),
  notifyCore: (name, bg, fg) => bridge.theme.change(name, bg, fg),
});

/** Puts a theme's receive colours (with the user's overrides) on the page. */
export function applyThemeColors(id: string): void {
  const colors = themeColors(id, storage);
  const type = getTheme(id)?.type ?? 'light';
  const root = document.documentElement;
  for (const [name, value] of Object.entries(receiveVariables(colors, type))) root.style.setProperty(name, value);
  editedThemeColors.set({ id, colors });
}

/** Connects the theme to the preferences (the first start-up step). */
export function connectTheme(): void {
  themeManager.onDidChangeTheme((id: string) => applyThemeColors(id));
  preferences.bindTheme((id) => themeManager.setTheme(id));
}

export function currentPreferences() {
  return get(preferences.values);
}
