// The full set of style variables of every theme. Snow and Graphite are
// drawn by hand; the others grow from their base colours with every text
// colour pushed to WCAG AA contrast against the surfaces it sits on.
import { contrast, ensureContrast, mix, textOn } from './color';
import { THEMES, type Theme } from './themes';

export const PALETTE_VARIABLES = [
  '--vsc-bg',
  '--vsc-sidebar',
  '--vsc-titlebar',
  '--vsc-statusbar',
  '--vsc-line',
  '--vsc-border',
  '--vsc-input-bg',
  '--vsc-input-bd',
  '--vsc-input-fg',
  '--vsc-input-focus',
  '--vsc-btn-bg',
  '--vsc-btn-hover',
  '--vsc-btn-fg',
  '--vsc-btn-2nd-bg',
  '--vsc-btn-2nd-hover',
  '--vsc-fg',
  '--vsc-fg-muted',
  '--vsc-fg-strong',
  '--vsc-accent',
  '--vsc-accent-fg',
  '--vsc-warning-bg',
  '--vsc-warning-fg',
  '--vsc-warning-bd',
  '--vsc-success-bg',
  '--vsc-success-fg',
  '--vsc-success-bd',
  '--vsc-danger',
  '--vsc-tab-active',
  '--vsc-tab-inactive',
  '--vsc-hover',
  '--vsc-selection',
  '--vsc-scrollbar',
  '--vsc-scrollbar-h',
  '--vsc-shadow',
  '--chart-bg',
  '--chart-grid',
  '--chart-axis',
  '--chart-label',
  '--chart-zero',
] as const;

export type PaletteVariable = (typeof PALETTE_VARIABLES)[number];
export type Palette = Record<PaletteVariable, string>;

const SNOW: Palette = {
  '--vsc-bg': '#ffffff',
  '--vsc-sidebar': '#f5f5f7',
  '--vsc-titlebar': '#f5f5f7',
  '--vsc-statusbar': '#f5f5f7',
  '--vsc-line': '#e5e5ea',
  '--vsc-border': '#d2d2d7',
  '--vsc-input-bg': '#ffffff',
  '--vsc-input-bd': '#d2d2d7',
  '--vsc-input-fg': '#1d1d1f',
  '--vsc-input-focus': '#007aff',
  '--vsc-btn-bg': '#006edb',
  '--vsc-btn-hover': '#0066cc',
  '--vsc-btn-fg': '#ffffff',
  '--vsc-btn-2nd-bg': '#f5f5f7',
  '--vsc-btn-2nd-hover': '#eaeaef',
  '--vsc-fg': '#1d1d1f',
  '--vsc-fg-muted': '#6e6e73',
  '--vsc-fg-strong': '#1d1d1f',
  '--vsc-accent': '#006edb',
  '--vsc-accent-fg': '#ffffff',
  '--vsc-warning-bg': '#fff4d8',
  '--vsc-warning-fg': '#805b12',
  '--vsc-warning-bd': '#dec58c',
  '--vsc-success-bg': '#e6f4ec',
  '--vsc-success-fg': '#246c43',
  '--vsc-success-bd': '#afd4bd',
  '--vsc-danger': '#bd3048',
  '--vsc-tab-active': '#ffffff',
  '--vsc-tab-inactive': '#f5f5f7',
  '--vsc-hover': '#eaeaef',
  '--vsc-selection': '#e3efff',
  '--vsc-scrollbar': '#d2d2d7',
  '--vsc-scrollbar-h': '#6e6e73',
  '--vsc-shadow': '0 8px 28px rgba(28, 42, 62, .12)',
  '--chart-bg': '#ffffff',
  '--chart-grid': '#f0f0f3',
  '--chart-axis': '#6e6e73',
  '--chart-label': '#6e6e73',
  '--chart-zero': '#d2d2d7',
};

const GRAPHITE: Palette = {
  '--vsc-bg': '#1c1c1e',
  '--vsc-sidebar': '#242426',
  '--vsc-titlebar': '#242426',
  '--vsc-statusbar': '#242426',
  '--vsc-line': '#38383a',
  '--vsc-border': '#48484a',
  '--vsc-input-bg': '#303032',
  '--vsc-input-bd': '#48484a',
  '--vsc-input-fg': '#e5e5e7',
  '--vsc-input-focus': '#409cff',
  '--vsc-btn-bg': '#006edb',
  '--vsc-btn-hover': '#0071e3',
  '--vsc-btn-fg': '#ffffff',
  '--vsc-btn-2nd-bg': '#242426',
  '--vsc-btn-2nd-hover': '#38383a',
  '--vsc-fg': '#e5e5e7',
  '--vsc-fg-muted': '#a1a1a6',
  '--vsc-fg-strong': '#f5f5f7',
  '--vsc-accent': '#409cff',
  '--vsc-accent-fg': '#17273d',
  '--vsc-warning-bg': '#40331c',
  '--vsc-warning-fg': '#f2ca7a',
  '--vsc-warning-bd': '#735d32',
  '--vsc-success-bg': '#203b30',
  '--vsc-success-fg': '#85d6a7',
  '--vsc-success-bd': '#426d55',
  '--vsc-danger': '#ff9aa6',
  '--vsc-tab-active': '#1c1c1e',
  '--vsc-tab-inactive': '#242426',
  '--vsc-hover': '#38383a',
  '--vsc-selection': '#183657',
  '--vsc-scrollbar': '#48484a',
  '--vsc-scrollbar-h': '#a1a1a6',
  '--vsc-shadow': '0 8px 28px rgba(0, 0, 0, .32)',
  '--chart-bg': '#1c1c1e',
  '--chart-grid': '#2c2c2e',
  '--chart-axis': '#a1a1a6',
  '--chart-label': '#a1a1a6',
  '--chart-zero': '#48484a',
};

function derive(theme: Theme): Palette {
  const { bg, fg, accent } = theme.base;
  const dark = theme.type === 'dark';
  const panel = dark ? mix(bg, '#ffffff', 0.045) : mix(bg, fg, 0.04);
  const line = mix(bg, fg, dark ? 0.13 : 0.1);
  const border = mix(bg, fg, dark ? 0.22 : 0.2);
  const inputBg = dark ? mix(bg, '#ffffff', 0.07) : mix(bg, '#ffffff', 0.6);
  const hover = mix(bg, fg, dark ? 0.1 : 0.075);
  const selection = mix(bg, accent, dark ? 0.26 : 0.16);
  const surfaces = [bg, panel, inputBg, hover, selection];
  const text = ensureContrast(fg, surfaces, 7);
  const muted = ensureContrast(mix(fg, bg, 0.32), [bg, panel, inputBg, hover], 4.5);

  // Buttons: the accent with whichever text colour reads better on it.
  const inkDark = mix(bg, '#000000', dark ? 0.3 : 0.6);
  let btnBg = accent;
  const btnFg = textOn(btnBg, inkDark);
  const away = btnFg === '#ffffff' ? '#000000' : '#ffffff';
  for (let step = 1; step <= 12 && contrast(btnFg, btnBg) < 4.5; step++) btnBg = mix(accent, away, step / 20);
  const btnHover = mix(btnBg, away, 0.1);
  const accentFg = ensureContrast(textOn(accent, inkDark), [accent]);

  const warnBg = mix(bg, dark ? '#d9a036' : '#f5b400', dark ? 0.2 : 0.16);
  const okBg = mix(bg, dark ? '#3fa172' : '#2e9e5e', dark ? 0.2 : 0.12);

  return {
    '--vsc-bg': bg,
    '--vsc-sidebar': panel,
    '--vsc-titlebar': panel,
    '--vsc-statusbar': panel,
    '--vsc-line': line,
    '--vsc-border': border,
    '--vsc-input-bg': inputBg,
    '--vsc-input-bd': border,
    '--vsc-input-fg': text,
    '--vsc-input-focus': accent,
    '--vsc-btn-bg': btnBg,
    '--vsc-btn-hover': btnHover,
    '--vsc-btn-fg': ensureContrast(btnFg, [btnBg, btnHover]),
    '--vsc-btn-2nd-bg': panel,
    '--vsc-btn-2nd-hover': hover,
    '--vsc-fg': text,
    '--vsc-fg-muted': muted,
    '--vsc-fg-strong': ensureContrast(mix(text, dark ? '#ffffff' : '#000000', 0.35), surfaces, 7),
    '--vsc-accent': accent,
    '--vsc-accent-fg': accentFg,
    '--vsc-warning-bg': warnBg,
    '--vsc-warning-fg': ensureContrast(dark ? '#f2ca7a' : '#805b12', [warnBg]),
    '--vsc-warning-bd': mix(bg, dark ? '#d9a036' : '#c8961e', 0.45),
    '--vsc-success-bg': okBg,
    '--vsc-success-fg': ensureContrast(dark ? '#85d6a7' : '#246c43', [okBg]),
    '--vsc-success-bd': mix(bg, dark ? '#3fa172' : '#2e9e5e', 0.4),
    '--vsc-danger': ensureContrast(dark ? '#ff9aa6' : '#bd3048', [bg, panel]),
    '--vsc-tab-active': bg,
    '--vsc-tab-inactive': panel,
    '--vsc-hover': hover,
    '--vsc-selection': selection,
    '--vsc-scrollbar': border,
    '--vsc-scrollbar-h': muted,
    '--vsc-shadow': dark ? '0 8px 28px rgba(0, 0, 0, .32)' : '0 8px 28px rgba(28, 42, 62, .12)',
    '--chart-bg': bg,
    '--chart-grid': mix(bg, fg, dark ? 0.08 : 0.06),
    '--chart-axis': muted,
    '--chart-label': muted,
    '--chart-zero': border,
  };
}

const palettes = new Map<string, Palette>(THEMES.map((t) => [t.id, t.id === 'light' ? SNOW : t.id === 'dark' ? GRAPHITE : derive(t)]));

export function paletteOf(id: string): Palette {
  return palettes.get(id) ?? SNOW;
}

function block(selector: string, p: Palette): string {
  return `${selector}{${PALETTE_VARIABLES.map((v) => `${v}:${p[v]};`).join('')}}`;
}

/** Style rules for every theme, keyed by the body's data-theme; Snow is also the page default. */
export function themeStyleSheet(): string {
  const rules = [block(':root', SNOW)];
  for (const theme of THEMES) {
    rules.push(block(`body[data-theme="${theme.id}"]`, paletteOf(theme.id)));
    rules.push(`body[data-theme="${theme.id}"]{color-scheme:${theme.type};}`);
  }
  return rules.join('\n');
}
