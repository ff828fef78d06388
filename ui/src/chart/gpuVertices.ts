// The GPU trace renderer's geometry: every segment of every visible trace as
// a quad 1.5 pixels wide (two triangles), each vertex a clip-space position
// and an RGBA colour, 6 floats (24 bytes) per vertex.
import type { Rect } from './geometry';
import { walkTraces, type ChartFrame } from './render';

export const FLOATS_PER_VERTEX = 6;
const HALF_WIDTH = 0.75;

/** "#rrggbb" as RGBA in 0..1 with alpha 1; black for anything unparsable. */
export function rgbaOf(hex: string): [number, number, number, number] {
  const m = /^#([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(hex.trim());
  if (!m) return [0, 0, 0, 1];
  return [parseInt(m[1], 16) / 255, parseInt(m[2], 16) / 255, parseInt(m[3], 16) / 255, 1];
}

/** A growable vertex array kept between frames. */
export class VertexArray {
  data = new Float32Array(6 * 1024 * FLOATS_PER_VERTEX);
  length = 0;

  reserve(floats: number): void {
    if (this.length + floats <= this.data.length) return;
    let size = this.data.length * 2;
    while (size < this.length + floats) size *= 2;
    const grown = new Float32Array(size);
    grown.set(this.data.subarray(0, this.length));
    this.data = grown;
  }

  get vertices(): number {
    return this.length / FLOATS_PER_VERTEX;
  }
}

/** Fills `out` with the quads of the frame's visible traces. */
export function buildTraceVertices(frame: ChartFrame, plot: Rect, out: VertexArray): void {
  out.length = 0;
  const sx = 2 / Math.max(1, frame.width);
  const sy = 2 / Math.max(1, frame.height);
  let r = 0,
    g = 0,
    b = 0,
    a = 1;
  let ax = 0,
    ay = 0;
  const vertex = (x: number, y: number) => {
    const d = out.data;
    const i = out.length;
    d[i] = x * sx - 1;
    d[i + 1] = 1 - y * sy;
    d[i + 2] = r;
    d[i + 3] = g;
    d[i + 4] = b;
    d[i + 5] = a;
    out.length = i + FLOATS_PER_VERTEX;
  };
  walkTraces(frame, plot, (color) => {
    [r, g, b, a] = rgbaOf(color);
    return {
      move(x, y) {
        ax = x;
        ay = y;
      },
      line(bx, by) {
        let dx = bx - ax;
        let dy = by - ay;
        const len = Math.hypot(dx, dy) || 1;
        dx /= len;
        dy /= len;
        const nx = -dy * HALF_WIDTH;
        const ny = dx * HALF_WIDTH;
        out.reserve(6 * FLOATS_PER_VERTEX);
        vertex(ax + nx, ay + ny);
        vertex(ax - nx, ay - ny);
        vertex(bx + nx, by + ny);
        vertex(bx + nx, by + ny);
        vertex(ax - nx, ay - ny);
        vertex(bx - nx, by - ny);
        ax = bx;
        ay = by;
      },
    };
  });
}
