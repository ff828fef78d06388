// The size a splitter sets: dragged, or stepped with the arrow keys on the
// focused grip (up grows the area below it, as dragging up does; Home and End
// go to the least and the greatest), always within its range.

const KEY_STEP = 16;

export function clampSize(size: number, min: number, max: number): number {
  return Math.min(Math.max(min, max), Math.max(min, Math.round(size)));
}

/** The size a key on the grip sets, or null for keys the grip leaves alone. */
export function sizeForKey(key: string, size: number, min: number, max: number): number | null {
  switch (key) {
    case 'ArrowUp':
      return clampSize(size + KEY_STEP, min, max);
    case 'ArrowDown':
      return clampSize(size - KEY_STEP, min, max);
    case 'End':
      return Math.max(min, max);
    case 'Home':
      return min;
    default:
      return null;
  }
}
