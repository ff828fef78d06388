// The height of the send area's input: dragged by its grip or stepped with
// the arrow keys on the focused grip, always between the least height and
// what the right panel can spare (it keeps 220 px for the receive view).

export const MIN_HEIGHT = 80;
export const DEFAULT_HEIGHT = 104;
const MAX_HEIGHT = 360;
const KEPT_FOR_RECEIVE = 220;
const KEY_STEP = 16;

/** The greatest height in a right panel of this height. */
export function maxHeight(panelHeight: number): number {
  return Math.max(MIN_HEIGHT, Math.min(MAX_HEIGHT, panelHeight - KEPT_FOR_RECEIVE));
}

export function clampHeight(height: number, max: number): number {
  return Math.min(max, Math.max(MIN_HEIGHT, Math.round(height)));
}

/** The height a key on the grip sets (up grows the area, as dragging up does; Home and End go to the
    least and the greatest), or null for other keys. */
export function heightForKey(key: string, height: number, max: number): number | null {
  switch (key) {
    case 'ArrowUp':
      return clampHeight(height + KEY_STEP, max);
    case 'ArrowDown':
      return clampHeight(height - KEY_STEP, max);
    case 'End':
      return max;
    case 'Home':
      return MIN_HEIGHT;
    default:
      return null;
  }
}
