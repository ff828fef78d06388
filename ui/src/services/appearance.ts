// The page's preferences environment and its appearance: the theme manager,
// the receive colours and their overrides. Built once by the composition root
// (services/root.ts) once the stored data has been restored and migrated.
import { get, writable, type Writable } from 'svelte/store';
import type { ConfirmOptions } from '../bridge/confirm';
import type { CoreBridge } from '../bridge/coreBridge';
import type { ToastKind } from '../bridge/toast';
import { setLocale } from '../i18n/locale';
import type { PreferencesStore, PrefsEnvironment } from '../prefs/store';
import { receiveVariables, removeThemeColors, saveThemeColors, themeColors } from '../theme/colors';
import { ThemeManager, type ThemeEnvironment } from '../theme/manager';
import { playCelebration, removeCelebration, shouldCelebrate } from '../theme/celebration';
import { getTheme, isTributeTheme, themeName, type ThemeColors } from '../theme/themes';

type PrefsBridge = Pick<CoreBridge, 'logConfigure'> & { serial: Pick<CoreBridge['serial'], 'reconnect'> };

/** What the preferences reach in the browser: the colour scheme, the language, the core's log and reconnect settings. */
export function browserPrefsEnvironment(bridge: PrefsBridge): PrefsEnvironment {
  const darkQuery = typeof matchMedia === 'function' ? matchMedia('(prefers-color-scheme: dark)') : null;
  return {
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
}

/** Where the appearance shows itself: the page's body and root element. */
export interface AppearanceDom {
  theme: ThemeEnvironment;
  /** Puts the receive view's colour variables on the page. */
  setVariables(variables: Record<string, string>): void;
}

export function browserAppearanceDom(bridge: Pick<CoreBridge, 'theme'>): AppearanceDom {
  return {
    theme: {
      setBodyTheme: (id) => document.body.setAttribute('data-theme', id),
      readVariable: (name) => getComputedStyle(document.body).getPropertyValue(name),
      notifyCore: (name, bg, fg) => bridge.theme.change(name, bg, fg),
    },
    setVariables(variables) {
      const root = document.documentElement;
      for (const [name, value] of Object.entries(variables)) root.style.setProperty(name, value);
    },
  };
}

export interface AppearanceDeps {
  storage: Storage;
  preferences: Pick<PreferencesStore, 'bindTheme'>;
  /** The page's confirmation box. */
  confirm(options: ConfirmOptions): Promise<boolean>;
  dom: AppearanceDom;
  showToast(text: string, kind: ToastKind): void;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  language(): 'zh' | 'en';
}

export interface Appearance {
  themeManager: ThemeManager;
  /** The colours being edited on the settings page (its four colour controls bind to this). */
  editedColors: Writable<{ id: string; colors: ThemeColors } | null>;
  /** Puts a theme's receive colours (with the user's overrides) on the page and in the colour controls. */
  applyThemeColors(id: string): void;
  /** The colour controls changed: the view follows at once; with `save` the four colours become the edited theme's override. */
  editThemeColors(colors: ThemeColors, save: boolean): void;
  /** Asks, then drops the current theme's colour overrides. */
  resetThemeColors(): Promise<void>;
  /** Connects the theme to the preferences (the first start-up step). */
  connectTheme(): void;
}

export function createAppearance(deps: AppearanceDeps): Appearance {
  const { storage, translate } = deps;
  const themeManager = new ThemeManager(deps.dom.theme);
  const editedColors = writable<{ id: string; colors: ThemeColors } | null>(null);

  function putReceiveVariables(id: string, colors: ThemeColors): void {
    const type = getTheme(id)?.type ?? 'light';
    deps.dom.setVariables(receiveVariables(colors, type));
  }

  function applyThemeColors(id: string): void {
    const colors = themeColors(id, storage);
    putReceiveVariables(id, colors);
    editedColors.set({ id, colors });
  }

  function editThemeColors(colors: ThemeColors, save: boolean): void {
    const id = get(editedColors)?.id ?? themeManager.getCurrent();
    putReceiveVariables(id, colors);
    editedColors.set({ id, colors });
    if (!save) return;
    try {
      saveThemeColors(id, colors, storage);
    } catch (err) {
      console.warn('[theme] could not store colours:', err);
    }
  }

  async function resetThemeColors(): Promise<void> {
    const id = themeManager.getCurrent();
    const confirmed = await deps.confirm({
      title: translate('app.title'),
      message: translate('sp.theme.reset.confirm', undefined, themeName(id, deps.language())),
      okText: translate('dlg.ok'),
      cancelText: translate('dlg.cancel'),
    });
    if (!confirmed) return;
    try {
      removeThemeColors(id, storage);
    } catch (err) {
      console.warn('[theme] could not remove colours:', err);
    }
    applyThemeColors(id);
    deps.showToast(translate('sp.theme.reset.done'), 'success');
  }

  function connectTheme(): void {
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
    deps.preferences.bindTheme((id) => themeManager.setTheme(id));
  }

  return { themeManager, editedColors, applyThemeColors, editThemeColors, resetThemeColors, connectTheme };
}
