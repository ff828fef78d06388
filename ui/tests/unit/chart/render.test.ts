import { describe, expect, test } from 'vitest';
import { chartColors } from '../../../src/chart/colors';
import { plotRect } from '../../../src/chart/geometry';
import { chartDpr, tracePolylines, type ChartFrame } from '../../../src/chart/render';
import { channel, summary, view } from './helpers';

function frame(extra: Partial<ChartFrame>): ChartFrame {
  return {
    width: 154,
    height: 160,
    dpr: 1,
    start: 0,
    end: 10,
    min: 0,
    max: 10,
    summary: summary([]),
    view: null,
    cursor: null,
    cursorY: null,
    readoutDecimals: 3,
    majorGridOpacity: 25,
    minorGridOpacity: 14,
    colors: chartColors(() => ''),
    status: '',
    ...extra,
  };
}

describe('traces', () => {
  test('a null point splits the line; a hidden channel is not drawn even when the view has it', () => {
    const f = frame({
      summary: summary([channel(0, 10, { color: '#111111' }), channel(0, 10, { visible: false })]),
      view: view([
        [
          [0, 0],
          [1, 10],
          [2, null],
          [3, 5],
          [4, 5],
        ],
        [
          [0, 1],
          [1, 2],
        ],
      ]),
    });
    const plot = plotRect(f.width, f.height); // 100 x 100 at (48, 4)
    const lines = tracePolylines(f, plot);
    expect(lines).toEqual([
      {
        color: '#111111',
        points: [
          [48, 104],
          [58, 4],
        ],
      },
      {
        color: '#111111',
        points: [
          [78, 54],
          [88, 54],
        ],
      },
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
