// Hit areas shared by a toy's drawing and its pointer handling.

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export function inRect(r: Rect, x: number, y: number, slack = 0): boolean {
  return x >= r.x - slack && x <= r.x + r.w + slack && y >= r.y - slack && y <= r.y + r.h + slack;
}

export function inCircle(cx: number, cy: number, radius: number, x: number, y: number): boolean {
  return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius;
}

/** Index of the first rect that holds the point, or -1. */
export function hitIndex(rects: readonly Rect[], x: number, y: number, slack = 0): number {
  return rects.findIndex((r) => inRect(r, x, y, slack));
}
