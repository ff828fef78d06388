// Number fields of the settings page: a typed value is taken only when it is
// a whole number inside the field's range; otherwise the stored value stays.

export interface NumberRange {
  min: number;
  max: number;
}

export const GRID_OPACITY: NumberRange = { min: 0, max: 100 };
export const FRAME_LIMIT: NumberRange = { min: 100, max: 200000 };
export const CHAR_LIMIT: NumberRange = { min: 10000, max: 10000000 };

/** The whole number in `text` when it lies in the range, else null. */
export function wholeInRange(text: string, range: NumberRange): number | null {
  const trimmed = text.trim();
  if (!/^-?\d+$/.test(trimmed)) return null;
  const n = Number(trimmed);
  return Number.isSafeInteger(n) && n >= range.min && n <= range.max ? n : null;
}
