// Reads the core's packed view answer: per trace, base64 text of
// little-endian uint32 sample offsets from `x0` and of float64 values.
import type { PackedTrace, PackedView, ViewAndSummary, WaveSummary } from './types';

interface RawTrace {
  channel?: unknown;
  x0?: unknown;
  x?: unknown;
  y?: unknown;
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

function decodeTrace(raw: RawTrace): PackedTrace {
  const x = bytesOfBase64(typeof raw.x === 'string' ? raw.x : '');
  const y = bytesOfBase64(typeof raw.y === 'string' ? raw.y : '');
  const count = Math.min(Math.floor(x.length / 4), Math.floor(y.length / 8));
  const x0 = typeof raw.x0 === 'number' ? raw.x0 : 0;
  const xs = new Float64Array(count);
  let ys: Float64Array;
  if (littleEndian) {
    // Fresh buffers from the decoder start at offset 0, so the views line up.
    const offsets = new Uint32Array(x.buffer, x.byteOffset, count);
    for (let i = 0; i < count; i++) xs[i] = x0 + offsets[i];
    ys = y.byteOffset % 8 === 0 ? new Float64Array(y.buffer, y.byteOffset, count) : new Float64Array(y.slice(0, count * 8).buffer);
  } else {
    const xv = new DataView(x.buffer, x.byteOffset, x.byteLength);
    const yv = new DataView(y.buffer, y.byteOffset, y.byteLength);
    ys = new Float64Array(count);
    for (let i = 0; i < count; i++) {
      xs[i] = x0 + xv.getUint32(4 * i, true);
      ys[i] = yv.getFloat64(8 * i, true);
    }
  }
  return { channel: typeof raw.channel === 'number' ? raw.channel : -1, xs, ys };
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
