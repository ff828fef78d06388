// PreferencesStore: the live preferences of the page. Every change is
// persisted; changes of theme, density, language and logging are applied.
import { get, writable, type Writable } from 'svelte/store';
import { StorageKeys } from '../storage/keys';
import { DEFAULT_PREFERENCES, loadPreferences, type Preferences } from './preferences';
import { mergeStoredObject, type StorageLike } from '../storage/storage';

export const SETTINGS_SECTIONS = ['appearance', 'behaviour', 'shortcuts', 'protocols', 'scripts', 'diagnostics', 'about'] as const;
export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

/** What applying preferences touches outside this module. */
export interface PrefsEnvironment {
  prefersDark(): boolean;
  browserLanguage(): string;
  setDensity(density: Preferences['density']): void;
  setLocale(language: 'zh' | 'en'): void;
  logConfigure(level: string, file: boolean): Promise<void>;
  /** Tells the core whether to retry a link that failed by itself. */
  setReconnect(enabled: boolean): Promise<void>;
  /** Calls back when the system colour scheme or the browser language changes. */
  onSystemChange(callback: () => void): () => void;
}

export function resolveTheme(theme: string, prefersDark: boolean): string {
  if (theme === 'system') return prefersDark ? 'dark' : 'light';
  return theme;
}

export function resolveLanguage(language: string, browserLanguage: string): 'zh' | 'en' {
  if (language === 'system') return browserLanguage.toLowerCase().startsWith('zh') ? 'zh' : 'en';
  return language === 'en' ? 'en' : 'zh';
}

const APPLIED_FIELDS: readonly (keyof Preferences)[] = ['theme', 'density', 'language', 'logLevel', 'logFile', 'autoReconnect'];

export class PreferencesStore {
  readonly values: Writable<Preferences>;
  readonly open = writable(false);
  readonly section: Writable<SettingsSection>;
  readonly renderer = writable('Canvas2D');
  private themeBinder: ((id: string) => void) | null = null;
  private previous: Preferences;
  private readonly stopSystem: () => void;

  constructor(
    private readonly storage: StorageLike,
    private readonly env: PrefsEnvironment,
    initial: Preferences = loadPreferences(storage),
  ) {
    this.previous = { ...initial };
    this.values = writable({ ...initial });
    this.section = writable(this.loadSection());

    this.values.subscribe((next) => {
      if (next === undefined) return;
      const changed = APPLIED_FIELDS.some((f) => next[f] !== this.previous[f]);
      const anyChange = (Object.keys(DEFAULT_PREFERENCES) as (keyof Preferences)[]).some((f) => next[f] !== this.previous[f]);
      this.previous = { ...next };
      if (anyChange) this.persist(next);
      if (changed) this.apply();
    });
    this.section.subscribe((s) => {
      try {
        this.storage.setItem(StorageKeys.settingsSection, s);
      } catch (err) {
        console.warn('[prefs] could not store the settings section:', err);
      }
    });
    this.stopSystem = env.onSystemChange(() => {
      const v = this.get();
      if (v.theme === 'system' || v.language === 'system') this.apply();
    });
  }

  get(): Preferences {
    return get(this.values);
  }

  /** Changes some fields; the change is persisted and, where needed, applied. */
  set(fields: Partial<Preferences>): void {
    this.values.update((v) => ({ ...v, ...fields }));
  }

  /** The theme id that "system" stands for right now, or the chosen theme. */
  resolvedTheme(): string {
    return resolveTheme(this.get().theme, this.env.prefersDark());
  }

  /** Registers the function that switches the visible theme, and applies at once. */
  bindTheme(binder: (id: string) => void): void {
    this.themeBinder = binder;
    this.apply();
  }

  apply(): void {
    const v = this.get();
    this.themeBinder?.(this.resolvedTheme());
    this.env.setDensity(v.density);
    this.env.setLocale(resolveLanguage(v.language, this.env.browserLanguage()));
    this.env.logConfigure(v.logLevel, v.logFile).catch((err: unknown) => {
      console.warn('[prefs] log_configure failed:', err);
    });
    this.env.setReconnect(v.autoReconnect).catch((err: unknown) => {
      console.warn('[prefs] serial_reconnect failed:', err);
    });
  }

  dispose(): void {
    this.stopSystem();
  }

  private loadSection(): SettingsSection {
    let stored: string | null;
    try {
      stored = this.storage.getItem(StorageKeys.settingsSection);
    } catch {
      stored = null;
    }
    return (SETTINGS_SECTIONS as readonly string[]).includes(stored ?? '') ? (stored as SettingsSection) : 'appearance';
  }

  private persist(values: Preferences): void {
    try {
      mergeStoredObject(this.storage, StorageKeys.preferences, { ...values });
    } catch (err) {
      console.warn('[prefs] could not store preferences:', err);
    }
  }
}
