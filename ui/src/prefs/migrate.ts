// Brings stored data of older versions to the current storage version.
// Each step runs in its own guard: a failing step is skipped, and the version
// is raised anyway so the step is not retried forever.
import { StorageKeys, STORAGE_VERSION } from '../storage/keys';
import { normalizeThemeId } from './preferences';
import { mergeStoredObject, readStoredObject, type StorageLike } from '../storage/storage';

type Step = (storage: StorageLike) => void;

const steps: Record<number, Step> = {
  2: (storage) => {
    const legacy = storage.getItem(StorageKeys.legacyTheme);
    if (legacy) {
      const normalized = normalizeThemeId(legacy);
      if (normalized && normalized !== legacy) storage.setItem(StorageKeys.legacyTheme, normalized);
    }

    const prefs = readStoredObject(storage, StorageKeys.preferences);
    if (typeof prefs.theme === 'string') {
      const normalized = normalizeThemeId(prefs.theme);
      if (normalized) mergeStoredObject(storage, StorageKeys.preferences, { theme: normalized });
    }

    const workspace = readStoredObject(storage, StorageKeys.workspace);
    if (!('flowControl' in workspace) && (workspace.rtscts === true || workspace.xonxoff === true)) {
      mergeStoredObject(storage, StorageKeys.workspace, {
        flowControl: workspace.rtscts === true ? 'rtscts' : 'xonxoff',
      });
    }
  },
};

export function storedVersion(storage: Pick<Storage, 'getItem'>): number {
  try {
    const text = storage.getItem(StorageKeys.storageVersion);
    const n = text === null ? NaN : Number(text);
    return Number.isFinite(n) ? n : 1;
  } catch {
    return 1;
  }
}

export function migrateStorage(storage: StorageLike): void {
  const from = storedVersion(storage);
  if (from >= STORAGE_VERSION) return;
  for (let v = Math.floor(from) + 1; v <= STORAGE_VERSION; v++) {
    try {
      steps[v]?.(storage);
    } catch (err) {
      console.warn(`[prefs] migration to storage version ${v} failed:`, err);
    }
  }
  try {
    storage.setItem(StorageKeys.storageVersion, String(STORAGE_VERSION));
  } catch (err) {
    console.warn('[prefs] could not store the storage version:', err);
  }
}
