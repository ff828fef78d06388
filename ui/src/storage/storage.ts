// Stored settings are JSON objects under local-storage keys. Reading never
// fails (a broken value reads as {}); writing merges, so keys other writers
// own survive.

export type StorageLike = Pick<Storage, 'getItem' | 'setItem'>;

export function readStoredObject(storage: Pick<Storage, 'getItem'>, key: string): Record<string, unknown> {
  try {
    const text = storage.getItem(key);
    if (text === null) return {};
    const value: unknown = JSON.parse(text);
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
    return value as Record<string, unknown>;
  } catch {
    return {};
  }
}

export function mergeStoredObject(storage: StorageLike, key: string, fields: Record<string, unknown>): void {
  const merged = { ...readStoredObject(storage, key), ...fields };
  storage.setItem(key, JSON.stringify(merged));
}

/** The page's local storage, or nothing where there is none. */
export function pageStorage(): Storage | undefined {
  try {
    return typeof localStorage === 'undefined' ? undefined : localStorage;
  } catch {
    return undefined;
  }
}
