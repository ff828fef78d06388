// Reads the core's packed view answer: per trace, the point count `n`, base64
// text of little-endian uint32 sample offsets from `x0` (null when the points
// are consecutive samples) and of float32 (`y32`) or float64 (`y`) values.
import type { PackedTrace, PackedView, ViewAndSummary, WaveSummary } from './types';

interface RawTrace {
  channel?: unknown;
  x0?: unknown;
  n?: unknown;
  x?: unknown;
  y?: unknown;
  y32?: unknown;
}

const littleEndian = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

type FromBase64 = (text: string) => Uint8Array;
const nativeFromBase64 = (Uint8Array as unknown as { fromBase64?: FromBase64 }).fromBase64;

function bytesOfBase64(text: string): Uint8Array {
  if (text.length === 0) return new Uint8Array(0);
  if (nativeFromBase64) return nativeFromBase64(text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** The values of a trace widened to float64: `size` bytes each, little-endian. */
function valuesOf(bytes: Uint8Array, size: 4 | 8, count: number): Float64Array {
  if (littleEndian && bytes.byteOffset % size === 0) {
    // Fresh buffers from the decoder start at offset 0, so the views line up.
    if (size === 8) return new Float64Array(bytes.buffer, bytes.byteOffset, count);
    return new Float64Array(new Float32Array(bytes.buffer, bytes.byteOffset, count));
  }
  const ys = new Float64Array(count);
  const v = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  for (let i = 0; i < count; i++) ys[i] = size === 8 ? v.getFloat64(8 * i, true) : v.getFloat32(4 * i, true);
  return ys;
}

function decodeTrace(raw: RawTrace): PackedTrace {
  const narrow = typeof raw.y32 === 'string';
  const size = narrow ? 4 : 8;
  const y = bytesOfBase64(narrow ? (raw.y32 as string) : typeof raw.y === 'string' ? raw.y : '');
  const dense = raw.x === null;
  const x = dense ? null : bytesOfBase64(typeof raw.x === 'string' ? raw.x : '');
  const n = typeof raw.n === 'number' && Number.isSafeInteger(raw.n) && raw.n >= 0 ? raw.n : Infinity;
  const count = Math.min(n, Math.floor(y.length / size), x ? Math.floor(x.length / 4) : Infinity);
  const x0 = typeof raw.x0 === 'number' ? raw.x0 : 0;
  const xs = new Float64Array(count);
  if (!x) {
    for (let i = 0; i < count; i++) xs[i] = x0 + i;
  } else if (littleEndian && x.byteOffset % 4 === 0) {
    const offsets = new Uint32Array(x.buffer, x.byteOffset, count);
    for (let i = 0; i < count; i++) xs[i] = x0 + offsets[i];
  } else {
    const xv = new DataView(x.buffer, x.byteOffset, x.byteLength);
    for (let i = 0; i < count; i++) xs[i] = x0 + xv.getUint32(4 * i, true);
  }
  return { channel: typeof raw.channel === 'number' ? raw.channel : -1, xs, ys: valuesOf(y, size, count) };
}

function numberOrNull(v: unknown): number | null {
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
}

/** The typed form of a packed `wave_view` answer. */
export function decodePackedView(raw: unknown): PackedView {
  const r = (raw ?? {}) as Record<string, unknown>;
  const traces = Array.isArray(r.traces) ? (r.traces as RawTrace[]) : [];
  return {
    generation: Number(r.generation ?? 0),
    revision: Number(r.revision ?? 0),
    request: Number(r.request ?? 0),
    traces: traces.map(decodeTrace),
    min: numberOrNull(r.min),
    max: numberOrNull(r.max),
  };
}

/** A packed answer that carries its summary. */
export function decodeViewAndSummary(raw: unknown): ViewAndSummary {
  const summary = ((raw ?? {}) as { summary?: WaveSummary }).summary;
  if (!summary || !Array.isArray(summary.channels)) throw new Error('wave_view answer without a summary');
  return { view: decodePackedView(raw), summary };
}
