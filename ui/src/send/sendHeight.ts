// The height of the send area's input: between the least height and what the
// right panel can spare (it keeps 220 px for the receive view).
export const MIN_HEIGHT = 80;
export const DEFAULT_HEIGHT = 104;
const MAX_HEIGHT = 360;
const KEPT_FOR_RECEIVE = 220;

/** The greatest height in a right panel of this height. */
export function maxHeight(panelHeight: number): number {
  return Math.max(MIN_HEIGHT, Math.min(MAX_HEIGHT, panelHeight - KEPT_FOR_RECEIVE));
}
