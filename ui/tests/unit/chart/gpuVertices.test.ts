import { describe, expect, test } from 'vitest';
import { plotRect } from '../../../src/chart/geometry';
import { buildTraceVertices, rgbaOf, VertexArray } from '../../../src/chart/gpuVertices';
import { channel, chartFrame, summary, view } from './helpers';

describe('GPU trace vertices', () => {
  test('each segment is a quad 1.5 px wide of two triangles in clip space; gaps and hidden channels give none', () => {
    const f = chartFrame({
      summary: summary([channel(0, 10, { color: '#ff8000' }), channel(0, 10, { visible: false })]),
      // 100 x 100 plot at (48, 4): x 0 -> 48 px, y 0 -> 104 px; 10 px per unit.
      view: view([
        [
          [0, 0],
          [1, 0],
          [2, null],
          [3, 5],
          [3, 5],
        ],
        [
          [0, 1],
          [1, 2],
        ],
      ]),
    });
    const out = new VertexArray();
    buildTraceVertices(f, plotRect(f.width, f.height), out);
    // Segments: (0,0)-(1,0) and the zero-length (3,5)-(3,5).
    expect(out.vertices).toBe(12);
    const v = Array.from(out.data.subarray(0, out.length));
    const clip = (x: number, y: number) => [(x / 154) * 2 - 1, 1 - (y / 160) * 2];
    const corner = (i: number) => v.slice(i * 6, i * 6 + 2);
    // Horizontal segment from (48, 104) to (58, 104): normal (0, 0.75).
    const expected = [clip(48, 104.75), clip(48, 103.25), clip(58, 104.75), clip(58, 104.75), clip(48, 103.25), clip(58, 103.25)];
    expected.forEach((p, i) => {
      expect(corner(i)[0]).toBeCloseTo(p[0], 6);
      expect(corner(i)[1]).toBeCloseTo(p[1], 6);
    });
    expect(v.slice(2, 6).map((c) => Math.round(c * 255))).toEqual([255, 128, 0, 255]);
    // A segment of zero length gives finite, if empty, triangles.
    expect(v.slice(36).every(Number.isFinite)).toBe(true);
  });

  test('colours parse either case; anything else is opaque black', () => {
    expect(rgbaOf(' #FF0000 ')).toEqual([1, 0, 0, 1]);
    expect(rgbaOf('red')).toEqual([0, 0, 0, 1]);
  });

  test('the array grows and keeps what it holds', () => {
    const out = new VertexArray();
    const many = Array.from({ length: 5000 }, (_, i) => [i / 500, i % 2] as [number, number]);
    const f = chartFrame({ summary: summary([channel(0, 10)]), view: view([many]) });
    buildTraceVertices(f, plotRect(f.width, f.height), out);
    expect(out.vertices).toBe(4999 * 6);
    expect(Number.isFinite(out.data[out.length - 1])).toBe(true);
  });
});
