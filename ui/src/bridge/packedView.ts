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

type SetFromBase64 = (this: Uint8Array, text: string) => { read: number; written: number };
const nativeSetFromBase64 = (Uint8Array.prototype as unknown as { setFromBase64?: SetFromBase64 }).setFromBase64;

/** Bytes a base64 text decodes to (the core writes no white space). */
function base64Length(text: string): number {
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((text.length * 3) / 4) - pad);
}

// Typed arrays are costly to allocate in a busy page (each one is a backing
// store of its own and counts towards the next collection), so the text is
// decoded into one scratch buffer kept for the page's life, and every trace of
// an answer shares one result buffer.
let scratch = new Uint8Array(0);

/** The bytes of a base64 text, in the scratch buffer until the next call. */
function scratchBytes(text: string): Uint8Array {
  const size = base64Length(text);
  if (scratch.length < size) scratch = new Uint8Array(Math.max(size, 2 * scratch.length));
  if (size === 0) return scratch.subarray(0, 0);
  if (nativeSetFromBase64) return scratch.subarray(0, nativeSetFromBase64.call(scratch, text).written);
  const binary = atob(text);
  for (let i = 0; i < binary.length; i++) scratch[i] = binary.charCodeAt(i);
  return scratch.subarray(0, binary.length);
}

interface TraceText {
  channel: number;
  x0: number;
  count: number;
  x: string | null;
  y: string;
  size: 4 | 8;
}

function traceText(raw: RawTrace): TraceText {
  const narrow = typeof raw.y32 === 'string';
  const size = narrow ? 4 : 8;
  const y = narrow ? (raw.y32 as string) : typeof raw.y === 'string' ? raw.y : '';
  const x = raw.x === null ? null : typeof raw.x === 'string' ? raw.x : '';
  const n = typeof raw.n === 'number' && Number.isSafeInteger(raw.n) && raw.n >= 0 ? raw.n : Infinity;
  const count = Math.min(n, Math.floor(base64Length(y) / size), x === null ? Infinity : Math.floor(base64Length(x) / 4));
  return { channel: typeof raw.channel === 'number' ? raw.channel : -1, x0: typeof raw.x0 === 'number' ? raw.x0 : 0, count, x, y, size };
}

/** Fills `ys` with the trace's values widened to float64. */
function readValues(t: TraceText, ys: Float64Array): void {
  const bytes = scratchBytes(t.y);
  const count = ys.length;
  if (littleEndian) {
    // The scratch buffer starts at offset 0, so the views line up.
    ys.set(t.size === 8 ? new Float64Array(bytes.buffer, 0, count) : new Float32Array(bytes.buffer, 0, count));
    return;
  }
  const v = new DataView(bytes.buffer, 0, bytes.byteLength);
  for (let i = 0; i < count; i++) ys[i] = t.size === 8 ? v.getFloat64(8 * i, true) : v.getFloat32(4 * i, true);
}

/** Fills `xs` with the trace's sample indices. */
function readSamples(t: TraceText, xs: Float64Array): void {
  const count = xs.length;
  if (t.x === null) {
    for (let i = 0; i < count; i++) xs[i] = t.x0 + i;
    return;
  }
  const bytes = scratchBytes(t.x);
  if (littleEndian) {
    const offsets = new Uint32Array(bytes.buffer, 0, count);
    for (let i = 0; i < count; i++) xs[i] = t.x0 + offsets[i];
    return;
  }
  const v = new DataView(bytes.buffer, 0, bytes.byteLength);
  for (let i = 0; i < count; i++) xs[i] = t.x0 + v.getUint32(4 * i, true);
}

/** Every trace's sample indices and values, as views on one buffer. */
function decodeTraces(raws: RawTrace[]): PackedTrace[] {
  const texts = raws.map(traceText);
  const total = texts.reduce((sum, t) => sum + t.count, 0);
  const all = new Float64Array(2 * total);
  let at = 0;
  return texts.map((t) => {
    const xs = all.subarray(at, at + t.count);
    const ys = all.subarray(at + t.count, at + 2 * t.count);
    at += 2 * t.count;
    readSamples(t, xs);
    readValues(t, ys);
    return { channel: t.channel, xs, ys };
  });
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
    traces: decodeTraces(traces),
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
