// Where things sit on the chart surface: the plot rectangle and the mapping
// between samples, values and surface pixels.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export const PLOT_MARGIN = { left: 48, top: 4, right: 6, bottom: 56 } as const;

/** The plot inside a surface of the given CSS size. */
export function plotRect(width: number, height: number): Rect {
  return {
    left: PLOT_MARGIN.left,
    top: PLOT_MARGIN.top,
    width: Math.max(1, width - PLOT_MARGIN.left - PLOT_MARGIN.right),
    height: Math.max(1, height - PLOT_MARGIN.top - PLOT_MARGIN.bottom),
  };
}

export function insidePlot(plot: Rect, x: number, y: number): boolean {
  return x >= plot.left && x <= plot.left + plot.width && y >= plot.top && y <= plot.top + plot.height;
}

/** The (fractional) sample under a horizontal surface position. */
export function sampleAt(plot: Rect, start: number, span: number, x: number): number {
  return start + ((x - plot.left) / plot.width) * (span - 1);
}

/** Surface x of a sample index in the window start..end. */
export function xOf(plot: Rect, start: number, end: number, sample: number): number {
  return plot.left + ((sample - start) / Math.max(1, end - start)) * plot.width;
}

/** Surface y of a value in the range min..max. */
export function yOf(plot: Rect, min: number, max: number, value: number): number {
  return plot.top + ((max - value) / Math.max(1e-20, max - min)) * plot.height;
}
