// The chart's colours, read from the theme's style variables at each draw,
// each with its chain of fallbacks.

export interface ChartColors {
  background: string;
  grid: string;
  axis: string;
  zero: string;
  text: string;
  accent: string;
  badgeBackground: string;
}

const CHAINS: Record<keyof ChartColors, readonly string[]> = {
  background: ['--chart-canvas-bg', '--chart-bg', '--vsc-bg', '#1e1e1e'],
  grid: ['--chart-grid', '--vsc-border', '#444'],
  axis: ['--chart-axis', '--vsc-border', '#444'],
  zero: ['--chart-zero', '--chart-grid', '--vsc-border', '#444'],
  text: ['--chart-label', '--vsc-fg-muted', '#999'],
  accent: ['--vsc-accent', '#3794ff'],
  badgeBackground: ['--vsc-bg', '#1e1e1e'],
};

/** Resolves every chart colour; `read` gives a variable's value ("" when unset). */
export function chartColors(read: (name: string) => string): ChartColors {
  const out = {} as ChartColors;
  for (const [key, chain] of Object.entries(CHAINS) as [keyof ChartColors, readonly string[]][]) {
    let value = chain[chain.length - 1];
    for (const name of chain.slice(0, -1)) {
      const v = (read(name) ?? '').trim();
      if (v) {
        value = v;
        break;
      }
    }
    out[key] = value;
  }
  return out;
}
