// The ten stored send presets under the local-storage key "serialPresets".

export const PRESETS_KEY = 'serialPresets';
export const PRESET_COUNT = 10;

export interface Preset {
  name: string;
  data: string;
  hex: boolean;
}

export function emptyPreset(): Preset {
  return { name: '', data: '', hex: false };
}

/** Reads the stored JSON text leniently; the result always has ten entries. */
export function parsePresets(stored: string | null): Preset[] {
  let list: unknown = null;
  if (stored != null) {
    try {
      list = JSON.parse(stored);
    } catch {
      list = null;
    }
  }
  const out: Preset[] = [];
  if (Array.isArray(list)) {
    for (const item of list.slice(0, PRESET_COUNT)) {
      const o = (item && typeof item === 'object' ? item : {}) as Record<string, unknown>;
      out.push({
        name: typeof o.name === 'string' ? o.name : '',
        data: typeof o.data === 'string' ? o.data : '',
        hex: o.hex === true,
      });
    }
  }
  while (out.length < PRESET_COUNT) out.push(emptyPreset());
  return out;
}

export function serializePresets(presets: readonly Preset[]): string {
  const list = presets.slice(0, PRESET_COUNT).map((p) => ({ name: p.name, data: p.data, hex: p.hex }));
  while (list.length < PRESET_COUNT) list.push(emptyPreset());
  return JSON.stringify(list);
}

export function loadPresets(storage: Pick<Storage, 'getItem'> = localStorage): Preset[] {
  try {
    return parsePresets(storage.getItem(PRESETS_KEY));
  } catch {
    return parsePresets(null);
  }
}

export function savePresets(presets: readonly Preset[], storage: Pick<Storage, 'setItem'> = localStorage): void {
  try {
    storage.setItem(PRESETS_KEY, serializePresets(presets));
  } catch (err) {
    console.warn('[presets] save failed:', err);
  }
}
