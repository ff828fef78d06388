import { describe, expect, test, vi } from 'vitest';
import { contrast, ensureContrast, parseHex } from '../../src/theme/color';
import { filterHitBackground, receiveVariables, removeThemeColors, saveThemeColors, themeColors } from '../../src/theme/colors';
import { ThemeManager } from '../../src/theme/manager';
import { PALETTE_VARIABLES, paletteOf, themeStyleSheet } from '../../src/theme/palette';
import { THEMES, themeName } from '../../src/theme/themes';
import { MemoryStorage } from '../../src/storage/memoryStorage';

function manager() {
  const notified: [string, string, string][] = [];
  let body = '';
  const m = new ThemeManager({
    setBodyTheme: (id) => (body = id),
    readVariable: (name) => ` ${paletteOf(body)[name as never]}`,
    notifyCore: (name, bg, fg) => {
      notified.push([name, bg, fg]);
      return Promise.resolve();
    },
  });
  return { m, notified, body: () => body };
}

describe('ThemeManager', () => {
  test('the same theme twice notifies the core once, with the body colours', () => {
    const { m, notified, body } = manager();
    m.setTheme('dark');
    m.setTheme('dark');
    expect(notified).toEqual([['dark', '#1c1c1e', '#e5e5e7']]);
    expect(body()).toBe('dark');
    expect(m.getCurrent()).toBe('dark');
  });

  test('the first application always happens, and unknown ids become light', () => {
    const { m, notified } = manager();
    m.setTheme('light');
    m.setTheme('no-such-theme');
    m.setTheme('ember');
    m.setTheme('system');
    expect(notified.map((n) => n[0])).toEqual(['light', 'ember', 'light']);
  });

  test('a failing listener is logged and the others still run; non-functions are ignored', () => {
    const { m } = manager();
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const seen: string[] = [];
    m.onDidChangeTheme(() => {
      throw new Error('x');
    });
    const off = m.onDidChangeTheme((id: string, theme: { type: string }) => seen.push(`${id}:${theme.type}`));
    expect(m.onDidChangeTheme('not a function')).toBeTypeOf('function');
    m.setTheme('sakura');
    off();
    m.setTheme('dusk');
    expect(seen).toEqual(['sakura:light']);
    expect(error).toHaveBeenCalledWith('[theme] listener error:', expect.any(Error));
    error.mockRestore();
  });
});

describe('theme table and palettes', () => {
  test('21 themes, ten light then eleven dark, with unique ids and names in both languages', () => {
    expect(THEMES).toHaveLength(21);
    expect(THEMES.filter((t) => t.type === 'light')).toHaveLength(10);
    expect(new Set(THEMES.map((t) => t.id)).size).toBe(21);
    expect(themeName('foc-tuner', 'en')).toBe('Deep Sea');
    expect(themeName('foc-tuner', 'zh')).toBe('深海');
    expect(themeName('nope', 'en')).toBe('nope');
  });

  test('every theme defines every variable, keeping its listed base colours', () => {
    for (const theme of THEMES) {
      const p = paletteOf(theme.id);
      for (const v of PALETTE_VARIABLES) expect(p[v], `${theme.id} ${v}`).toMatch(/\S/);
      expect([p['--vsc-bg'], p['--vsc-accent']]).toEqual([theme.base.bg, theme.base.accent]);
    }
    const css = themeStyleSheet();
    expect(css).toContain('body[data-theme="obsidian"]{--vsc-bg:#000000;');
    expect(css.startsWith(':root{--vsc-bg:#ffffff;')).toBe(true);
  });

  test('every text colour meets WCAG AA on the surfaces it is drawn on', () => {
    const pairs: [string, string][] = [
      ['--vsc-fg', '--vsc-bg'], ['--vsc-fg', '--vsc-sidebar'], ['--vsc-fg', '--vsc-titlebar'],
      ['--vsc-fg', '--vsc-statusbar'], ['--vsc-fg', '--vsc-hover'], ['--vsc-fg', '--vsc-selection'],
      ['--vsc-fg', '--vsc-tab-inactive'], ['--vsc-fg', '--vsc-btn-2nd-bg'], ['--vsc-fg-strong', '--vsc-tab-active'],
      ['--vsc-fg-muted', '--vsc-bg'], ['--vsc-fg-muted', '--vsc-sidebar'], ['--vsc-fg-muted', '--vsc-statusbar'],
      ['--vsc-input-fg', '--vsc-input-bg'], ['--vsc-btn-fg', '--vsc-btn-bg'], ['--vsc-btn-fg', '--vsc-btn-hover'],
      ['--vsc-accent-fg', '--vsc-accent'], ['--vsc-warning-fg', '--vsc-warning-bg'],
      ['--vsc-success-fg', '--vsc-success-bg'], ['--vsc-danger', '--vsc-bg'], ['--chart-label', '--chart-bg'],
    ];
    const failures: string[] = [];
    for (const theme of THEMES) {
      const p = paletteOf(theme.id);
      for (const [fg, bg] of pairs) {
        const ratio = contrast(p[fg as never], p[bg as never]);
        if (ratio < 4.5) failures.push(`${theme.id}: ${fg} on ${bg} = ${ratio.toFixed(2)}`);
      }
    }
    expect(failures).toEqual([]);
  });

  test('ensureContrast moves a colour until it reads', () => {
    const fixed = ensureContrast('#888888', ['#ffffff'], 4.5);
    expect(contrast(fixed, '#ffffff')).toBeGreaterThanOrEqual(4.5);
    expect(ensureContrast('#000000', ['#ffffff'])).toBe('#000000');
    expect(parseHex('#AbC')).toEqual([0xaa, 0xbb, 0xcc]);
    expect(parseHex('12345')).toBeNull();
  });
});

describe('colour overrides', () => {
  test.each([
    ['#e3b65c', 'dark', 'rgba(227,182,92,0.28)'],
    ['#e3b65c', 'light', 'rgba(227,182,92,0.42)'],
    ['E3B65C', 'light', 'rgba(227,182,92,0.42)'],
    ['#abc', 'dark', 'rgba(170,187,204,0.28)'],
    ['gold', 'dark', 'gold'],
  ] as const)('highlight %s on %s', (color, type, expected) => {
    expect(filterHitBackground(color, type)).toBe(expected);
  });

  test('a stored override wins over the theme, and removing it restores the theme', () => {
    const s = new MemoryStorage();
    saveThemeColors('dark', { rxColor: '#111111', txColor: '#222222', sysColor: '#333333', filterHitColor: '#e3b65c' }, s);
    expect(themeColors('dark', s)).toEqual({ rxColor: '#111111', txColor: '#222222', sysColor: '#333333', filterHitColor: '#e3b65c' });
    expect(themeColors('light', s)).toEqual(THEMES[0]!.colors);
    expect(receiveVariables(themeColors('dark', s), 'dark')['--filter-hit-bg']).toBe('rgba(227,182,92,0.28)');
    removeThemeColors('dark', s);
    expect(themeColors('dark', s)).toEqual(THEMES.find((t) => t.id === 'dark')!.colors);
    expect(themeColors('unknown', s)).toEqual(THEMES[0]!.colors);
  });

  test('empty colours fall back to the fixed receive colours', () => {
    expect(receiveVariables({ rxColor: '', txColor: '', sysColor: '', filterHitColor: '' }, 'light')).toMatchObject({
      '--receive-rx-color': '#4ec9b0',
      '--receive-tx-color': '#9cdcfe',
      '--receive-sys-color': '#858585',
    });
  });
});

describe('tribute celebration', () => {
  test('only a switch from another theme into the skin celebrates', async () => {
    const { shouldCelebrate } = await import('../../src/theme/celebration');
    expect(shouldCelebrate('light', 'tribute')).toBe(true);
    expect(shouldCelebrate('dark', 'tribute-dark')).toBe(true);
    expect(shouldCelebrate(null, 'tribute')).toBe(false);
    expect(shouldCelebrate('tribute', 'tribute-dark')).toBe(false);
    expect(shouldCelebrate('tribute', 'light')).toBe(false);
  });

  test('56 strips within their ranges, every second one in the second colour', async () => {
    const { confettiStrips } = await import('../../src/theme/celebration');
    let seed = 7;
    const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
    const strips = confettiStrips(1000, random);
    expect(strips).toHaveLength(56);
    for (const s of strips) {
      expect(s.left).toBeGreaterThanOrEqual(0);
      expect(s.left).toBeLessThan(1000);
      expect(Math.abs(s.drift)).toBeLessThanOrEqual(110);
      expect(s.turn).toBeGreaterThanOrEqual(360);
      expect(s.turn).toBeLessThanOrEqual(1080);
      expect(s.duration).toBeGreaterThanOrEqual(1800);
      expect(s.duration).toBeLessThanOrEqual(2700);
      expect(s.delay).toBeGreaterThanOrEqual(150);
      expect(s.delay).toBeLessThanOrEqual(850);
    }
    expect(strips.filter((s) => s.secondColor)).toHaveLength(28);
    expect(strips[1]!.secondColor && !strips[0]!.secondColor).toBe(true);
  });
});
