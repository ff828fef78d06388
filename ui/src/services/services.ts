// The page-wide services of the workspace, created once the stored data has
// been restored and migrated (main.ts loads this module only then).
import { get } from 'svelte/store';
import { bridge, showToast } from '../bridge';
import { getLocale, setLocale, translate } from '../i18n/locale';
import { MemoryStorage } from '../storage/memoryStorage';
import { pageStorage } from '../storage/storage';
import { PreferencesStore, type PrefsEnvironment } from '../prefs/store';
import { editedThemeColors, receiveVariables, removeThemeColors, saveThemeColors, themeColors } from '../theme/colors';
import { ThemeManager } from '../theme/manager';
import { playCelebration, removeCelebration, shouldCelebrate } from '../theme/celebration';
import { getTheme, isTributeTheme, themeName, type ThemeColors } from '../theme/themes';

export const storage: Storage = pageStorage() ?? new MemoryStorage();

const darkQuery = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;

const prefsEnvironment: PrefsEnvironment = {
  prefersDark: () => darkQuery?.matches === true,
  browserLanguage: () => (typeof navigator !== 'undefined' ? navigator.language || '' : ''),
  setDensity: (density) => document.documentElement.setAttribute('data-density', density),
  setLocale: (language) => setLocale(language),
  logConfigure: (level, file) => bridge.logConfigure(level, file),
  setReconnect: (enabled) => bridge.serial.reconnect(enabled),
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

function putReceiveVariables(id: string, colors: ThemeColors): void {
  const type = getTheme(id)?.type ?? 'light';
  const root = document.documentElement;
  for (const [name, value] of Object.entries(receiveVariables(colors, type))) root.style.setProperty(name, value);
}

/** Puts a theme's receive colours (with the user's overrides) on the page and in the colour controls. */
export function applyThemeColors(id: string): void {
  const colors = themeColors(id, storage);
  putReceiveVariables(id, colors);
  editedThemeColors.set({ id, colors });
}

/**
 * The colour controls changed: the view follows at once; with `save` the four
 * colours become the edited theme's override.
 */
export function editThemeColors(colors: ThemeColors, save: boolean): void {
  const id = get(editedThemeColors)?.id ?? themeManager.getCurrent();
  putReceiveVariables(id, colors);
  editedThemeColors.set({ id, colors });
  if (!save) return;
  try {
    saveThemeColors(id, colors, storage);
  } catch (err) {
    console.warn('[theme] could not store colours:', err);
  }
}

/** Asks, then drops the current theme's colour overrides. */
export async function resetThemeColors(): Promise<void> {
  const id = themeManager.getCurrent();
  const confirmed = await bridge.dialog.confirm({
    title: translate('app.title', 'Tidewire'),
    message: translate('sp.theme.reset.confirm', '将 "{0}" 主题的 RX/TX/SYS/HL 颜色恢复为默认值？', themeName(id, getLocale())),
    okText: translate('dlg.ok', '确定'),
    cancelText: translate('dlg.cancel', '取消'),
  });
  if (!confirmed) return;
  try {
    removeThemeColors(id, storage);
  } catch (err) {
    console.warn('[theme] could not remove colours:', err);
  }
  applyThemeColors(id);
  showToast(translate('sp.theme.reset.done', '已复位主题颜色'), 'success');
}

/** Connects the theme to the preferences (the first start-up step). */
export function connectTheme(): void {
  let previous: string | null = null;
  themeManager.onDidChangeTheme((id: string) => {
    if (shouldCelebrate(previous, id)) {
      const theme = getTheme(id)!;
      void playCelebration(() => isTributeTheme(themeManager.getCurrent()), theme.base.accent, theme.colors.filterHitColor);
    }
    if (!isTributeTheme(id)) removeCelebration();
    previous = id;
    applyThemeColors(id);
  });
  preferences.bindTheme((id) => themeManager.setTheme(id));
}
