// Local-storage keys of the interface. Values are JSON texts unless noted.
export const StorageKeys = {
  preferences: 'serial.preferences.v2',
  /** Plain decimal text. */
  storageVersion: 'serial.storage.version',
  /** Plain text: the settings section shown last. */
  settingsSection: 'serial.settings.section',
  shortcuts: 'serial.shortcuts',
  themeColors: 'serialThemeColors',
  /** Plain text "done". */
  welcomeCompleted: 'serial.welcome.completed.v1',
  /** Plain text: the last application version that ran. */
  lastVersion: 'serial.lastVersion',
  /** Plain text "zh" or "en". */
  language: 'serialLang',
  workspace: 'serialSettings',
  presets: 'serialPresets',
  frameScripts: 'serial.frameScripts.v1',
  /** Plain text: id of the active frame script. */
  frameScriptActive: 'serial.frameScripts.active',
  stream: 'serial.stream',
  /** Plain text theme id written by older versions; read only as a fallback. */
  legacyTheme: 'app.theme',
} as const;

export const STORAGE_VERSION = 2;
