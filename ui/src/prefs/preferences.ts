// The preferences object: defaults, allowed values, and loading with
// validation so that corrupt or hand-edited values never reach the interface.
import { isThemeId } from '../theme/themes';
import { StorageKeys } from '../storage/keys';

export interface Preferences {
  theme: string;
  language: 'system' | 'zh' | 'en';
  density: 'compact' | 'comfortable';
  graphics: 'auto' | 'off';
  majorGridOpacity: number;
  minorGridOpacity: number;
  readoutDecimals: number;
  readout: 'float' | 'status';
  followLatest: boolean;
  quickScroll: boolean;
  wheelZoom: boolean;
  checkUpdates: boolean;
  deviceModify: boolean;
  autoReconnect: boolean;
  logLevel: 'error' | 'warn' | 'info' | 'debug';
  logFile: boolean;
  /** The chart's X axis. */
  chartXAxis: 'samples' | 'time';
  /** The chart's edge trigger: edge, channel index, displayed level and sweep. */
  triggerEdge: 'off' | 'rising' | 'falling';
  triggerChannel: number;
  triggerLevel: number;
  triggerSweep: 'auto' | 'single';
}

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  theme: 'system',
  language: 'zh',
  density: 'compact',
  graphics: 'auto',
  majorGridOpacity: 25,
  minorGridOpacity: 14,
  readoutDecimals: 3,
  readout: 'float',
  followLatest: true,
  quickScroll: false,
  wheelZoom: false,
  checkUpdates: true,
  deviceModify: false,
  autoReconnect: true,
  logLevel: 'info',
  logFile: true,
  chartXAxis: 'samples',
  triggerEdge: 'off',
  triggerChannel: 0,
  triggerLevel: 0,
  triggerSweep: 'auto',
});

const ALLOWED: Partial<Record<keyof Preferences, readonly string[]>> = {
  language: ['system', 'zh', 'en'],
  density: ['compact', 'comfortable'],
  graphics: ['auto', 'off'],
  readoutDecimals: ['0', '1', '2', '3', '4', '5', '6', '7', '8', '9'],
  readout: ['float', 'status'],
  logLevel: ['error', 'warn', 'info', 'debug'],
  chartXAxis: ['samples', 'time'],
  triggerEdge: ['off', 'rising', 'falling'],
  triggerSweep: ['auto', 'single'],
};

/** The most channels a waveform protocol row can carry. */
const MAX_CHANNEL_INDEX = 255;

const PERCENT_FIELDS: readonly (keyof Preferences)[] = ['majorGridOpacity', 'minorGridOpacity'];

/** Theme ids of earlier versions and the light/dark theme that replaces each. */
export const RETIRED_THEMES: Readonly<Record<string, 'light' | 'dark'>> = {
  'ming-imperial': 'light',
  'ming-dragon': 'light',
  'ming-jinyi': 'light',
  'ming-voyage': 'light',
  'ming-sun-moon': 'light',
  'fantasy-celestial-sanctum': 'light',
  'fantasy-amber-griffin': 'light',
  'fantasy-dragon-ember': 'dark',
  'fantasy-moonveil': 'dark',
  'fantasy-frost-citadel': 'dark',
  'fantasy-sunken-abyss': 'dark',
  'fantasy-arcane-spire': 'dark',
  'fantasy-raven-throne': 'dark',
};

/** "system" or a current theme id as is; a retired id mapped to light/dark; otherwise "". */
export function normalizeThemeId(id: unknown): string {
  if (typeof id !== 'string' || id === '') return '';
  if (id === 'system' || isThemeId(id)) return id;
  return RETIRED_THEMES[id] ?? '';
}

function jsonType(v: unknown): string {
  if (v === null) return 'null';
  if (Array.isArray(v)) return 'array';
  return typeof v;
}

function accepts(field: keyof Preferences, value: unknown): boolean {
  if (jsonType(value) !== jsonType(DEFAULT_PREFERENCES[field])) return false;
  const allowed = ALLOWED[field];
  if (allowed && !allowed.includes(String(value))) return false;
  if (PERCENT_FIELDS.includes(field)) {
    return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= 100;
  }
  if (field === 'triggerChannel') return Number.isInteger(value) && (value as number) >= 0 && (value as number) <= MAX_CHANNEL_INDEX;
  if (field === 'triggerLevel') return Number.isFinite(value);
  return true;
}

function readText(storage: Pick<Storage, 'getItem'>, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function loadPreferences(storage: Pick<Storage, 'getItem'>): Preferences {
  let stored: Record<string, unknown> = {};
  try {
    const parsed: unknown = JSON.parse(readText(storage, StorageKeys.preferences) ?? 'null');
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) stored = parsed as Record<string, unknown>;
  } catch {
    stored = {};
  }

  const legacyTheme = normalizeThemeId(readText(storage, StorageKeys.legacyTheme));
  const prefs: Preferences = {
    ...DEFAULT_PREFERENCES,
    theme: legacyTheme || 'system',
    language: readText(storage, StorageKeys.language) === 'en' ? 'en' : 'zh',
  };

  for (const field of Object.keys(DEFAULT_PREFERENCES) as (keyof Preferences)[]) {
    let value = stored[field];
    if (field === 'theme') {
      const normalized = normalizeThemeId(value);
      if (!normalized) continue;
      value = normalized;
    }
    if (value === undefined || !accepts(field, value)) continue;
    (prefs as unknown as Record<string, unknown>)[field] = value;
  }
  return prefs;
}
