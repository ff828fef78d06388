// Per-theme overrides of the four receive-view colours, and the page
// variables the receive view and filter highlight read.
import { StorageKeys } from '../storage/keys';
import { readStoredObject, type StorageLike } from '../storage/storage';
import { withAlpha, parseHex } from './color';
import { getTheme, type ThemeColors, type ThemeType } from './themes';

const FIELDS: readonly (keyof ThemeColors)[] = ['rxColor', 'txColor', 'sysColor', 'filterHitColor'];

/** The theme's own colours (Snow's for an unknown id) with its stored override copied over. */
export function themeColors(id: string, storage: Pick<Storage, 'getItem'>): ThemeColors {
  const base = { ...(getTheme(id) ?? getTheme('light')!).colors };
  const entry = readStoredObject(storage, StorageKeys.themeColors)[id];
  if (entry && typeof entry === 'object' && !Array.isArray(entry)) {
    for (const field of FIELDS) {
      const v = (entry as Record<string, unknown>)[field];
      if (typeof v === 'string' && v) base[field] = v;
    }
  }
  return base;
}

export function saveThemeColors(id: string, colors: ThemeColors, storage: StorageLike): void {
  const all = readStoredObject(storage, StorageKeys.themeColors);
  all[id] = { rxColor: colors.rxColor, txColor: colors.txColor, sysColor: colors.sysColor, filterHitColor: colors.filterHitColor };
  storage.setItem(StorageKeys.themeColors, JSON.stringify(all));
}

export function removeThemeColors(id: string, storage: StorageLike): void {
  const all = readStoredObject(storage, StorageKeys.themeColors);
  if (!(id in all)) return;
  delete all[id];
  storage.setItem(StorageKeys.themeColors, JSON.stringify(all));
}

/** The filter highlight background: hex colours get alpha .28 on dark themes, .42 on light ones. */
export function filterHitBackground(color: string, type: ThemeType): string {
  if (!parseHex(color)) return color;
  return withAlpha(color, type === 'dark' ? 0.28 : 0.42);
}

/** Page variables for the receive view; empty colours fall back to fixed defaults. */
export function receiveVariables(colors: ThemeColors, type: ThemeType): Record<string, string> {
  return {
    '--receive-rx-color': colors.rxColor || '#4ec9b0',
    '--receive-tx-color': colors.txColor || '#9cdcfe',
    '--receive-sys-color': colors.sysColor || '#858585',
    '--filter-hit-bg': filterHitBackground(colors.filterHitColor, type),
  };
}
