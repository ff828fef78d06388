// Where the port menu opens and how the arrow keys move through it.

export interface MenuPlacement {
  left: number;
  minWidth: number;
  maxHeight: number;
  /** Set when the menu opens below the combo box. */
  top?: number;
  /** Set when it opens above (distance from the viewport's bottom). */
  bottom?: number;
}

/**
 * Below the combo box, or above it when less than 180 px are free below and
 * more above; as high as the free space allows, within 40..320 px.
 */
export function placeMenu(combo: { top: number; bottom: number; left: number; width: number }, viewportHeight: number): MenuPlacement {
  const below = viewportHeight - combo.bottom;
  const above = combo.top;
  const up = below < 180 && above > below;
  const maxHeight = Math.max(40, Math.min(320, (up ? above : below) - 8));
  const base = { left: combo.left, minWidth: combo.width, maxHeight };
  return up ? { ...base, bottom: viewportHeight - combo.top } : { ...base, top: combo.bottom };
}

export function placementStyle(p: MenuPlacement): string {
  const edge = p.bottom !== undefined ? `bottom:${p.bottom}px;` : `top:${p.top ?? 0}px;`;
  return `left:${p.left}px;min-width:${p.minWidth}px;max-height:${p.maxHeight}px;${edge}`;
}

/** The next highlighted option for an arrow key, wrapping; from none, Down starts at the top and Up at the bottom. */
export function stepActive(active: number, count: number, step: 1 | -1): number {
  if (count <= 0) return -1;
  if (active < 0 || active >= count) return step > 0 ? 0 : count - 1;
  return (active + step + count) % count;
}
