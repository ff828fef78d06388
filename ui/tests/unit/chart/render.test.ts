import { describe, expect, test } from 'vitest';
import { chartColors } from '../../../src/chart/colors';
import { plotRect } from '../../../src/chart/geometry';
import { chartDpr, walkTraces } from '../../../src/chart/render';
import { channel, chartFrame, summary, view } from './helpers';

describe('traces', () => {
  test('a gap splits the line, a hidden channel is not drawn, and only points near the window are visited', () => {
    const f = chartFrame({
      summary: summary([channel(0, 10, { color: '#111111' }), channel(0, 10, { visible: false })]),
      view: view([
        [
          [-5, 1],
          [-1, 2],
          [0, 0],
          [1, 10],
          [2, null],
          [3, 5],
          [4, 5],
          [11, 7],
          [20, 9],
        ],
        [
          [0, 1],
          [1, 2],
        ],
      ]),
    });
    const plot = plotRect(f.width, f.height); // 100 x 100 at (48, 4), 10 px per sample
    const ops: (string | number)[][] = [];
    walkTraces(f, plot, (color) => {
      ops.push(['begin', color]);
      return { move: (x, y) => ops.push(['move', x, y]), line: (x, y) => ops.push(['line', x, y]) };
    });
    expect(ops).toEqual([
      ['begin', '#111111'],
      ['move', 38, 84],
      ['line', 48, 104],
      ['line', 58, 4],
      ['move', 78, 54],
      ['line', 88, 54],
      ['line', 158, 34],
    ]);
  });
});

describe('colours and pixel ratio', () => {
  test('each colour falls back along its chain', () => {
    const vars: Record<string, string> = { '--chart-bg': ' #101010 ', '--vsc-border': '#222222', '--vsc-accent': '#333333' };
    expect(chartColors((n) => vars[n] ?? '')).toEqual({
      background: '#101010',
      grid: '#222222',
      axis: '#222222',
      zero: '#222222',
      text: '#999',
      accent: '#333333',
      badgeBackground: '#1e1e1e',
    });
    expect(chartColors((n) => (n === '--chart-canvas-bg' ? 'transparent' : '')).background).toBe('transparent');
  });

  test.each([
    [2, 2],
    [4, 3],
    [undefined, 1],
    [0, 1],
    [NaN, 1],
  ])('dpr %s draws at %s', (raw, dpr) => {
    expect(chartDpr(raw)).toBe(dpr);
  });
});
