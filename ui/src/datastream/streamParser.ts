// The data stream panel's own waveform parser: detects JustFloat, JSON or
// FireWater in the received bytes and cuts them into value rows, with the
// same rules as the core's waveform engine (except that an unfinished JSON
// object is always waited for, until the buffer limit empties it).

import type { WaveProtocol } from '../bridge/types';

export type StreamProtocol = 'justfloat' | 'json' | 'firewater';

export interface ParsedFrame {
  protocol: StreamProtocol;
  values: number[];
  /** Channel keys of named JSON values (one per value). */
  keys?: string[];
  /** Bytes consumed by the frame. */
  size: number;
}

const DETECT_LIMIT = 1048576;
const DETECT_WINDOW = 1024;
const LIMITS: Record<StreamProtocol, number> = { justfloat: 1048576, json: 65536, firewater: 16384 };
const EMPTY = new Uint8Array(0);

function concat(a: Uint8Array, b: Uint8Array): Uint8Array {
  if (a.length === 0) return b.slice();
  const out = new Uint8Array(a.length + b.length);
  out.set(a);
  out.set(b, a.length);
  return out;
}

function isTail(buf: Uint8Array, p: number): boolean {
  return buf[p] === 0 && buf[p + 1] === 0 && buf[p + 2] === 0x80 && buf[p + 3] === 0x7f;
}

function latin1(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i += 8192) s += String.fromCharCode(...bytes.subarray(i, i + 8192));
  return s;
}

/** Detection on the buffer after a chunk of `added` bytes was appended. */
export function detectProtocol(buf: Uint8Array, added: number): StreamProtocol | null {
  if (buf.length === 0) return null;
  for (let p = Math.max(0, buf.length - added - 3); p + 4 <= buf.length; p++) if (isTail(buf, p)) return 'justfloat';
  const n = Math.min(buf.length, DETECT_WINDOW);
  let brace = false;
  for (let i = 0; i < n; i++) {
    const b = buf[i];
    if (b < 32 && b !== 9 && b !== 10 && b !== 13) return null;
    if (b === 123) brace = true;
  }
  if (brace) return buf.includes(125) ? 'json' : null;
  return buf.includes(10) ? 'firewater' : null;
}

const RADIX: Record<string, number> = { x: 16, b: 2, o: 8 };

/** Number texts of FireWater lines and JSON strings: decimal, 0x/0b/0o, Infinity; else NaN. */
export function readNumber(text: string): number {
  const t = text.trim();
  if (t === '') return 0;
  if (t[0] === '0' && t.length >= 2 && RADIX[t[1].toLowerCase()] !== undefined) {
    const radix = RADIX[t[1].toLowerCase()];
    const digits = t.slice(2);
    if (digits === '') return NaN;
    let v = 0;
    for (const ch of digits) {
      const d = parseInt(ch, 16);
      if (!/[0-9a-fA-F]/.test(ch) || d >= radix) return NaN;
      v = v * radix + d;
    }
    return v;
  }
  if (t === 'Infinity' || t === '+Infinity') return Infinity;
  if (t === '-Infinity') return -Infinity;
  if (/[A-DF-Za-df-z]/.test(t)) return NaN;
  if (!/^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/.test(t)) return NaN;
  return Number(t);
}

function convert(v: unknown): number {
  if (v === null) return 0;
  if (typeof v === 'boolean') return v ? 1 : 0;
  if (typeof v === 'number') return v;
  if (typeof v === 'string') return readNumber(v);
  // Array.join turns null into '' and nested arrays into their joined text.
  if (Array.isArray(v)) return readNumber(v.join(','));
  return NaN;
}

const CANONICAL_INT = /^(0|[1-9]\d*)$/;

/** A parsed JSON value as values (and keys); null when it is no frame. */
export function jsonFrame(value: unknown): { values: number[]; keys?: string[] } | null {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const o = value as Record<string, unknown>;
  let values: number[];
  let keys: string[] | undefined;
  if (Array.isArray(o.v)) values = o.v.map(convert);
  else if (Array.isArray(o.values)) values = o.values.map(convert);
  else if (Array.isArray(o.ch)) {
    values = o.ch.map(convert);
    keys = o.ch.map((_, i) => String(i));
  } else if (typeof o.ch === 'object' && o.ch !== null) {
    const ch = o.ch as Record<string, unknown>;
    const names = Object.keys(ch);
    const ints = names.filter((k) => CANONICAL_INT.test(k) && Number(k) <= 4294967295).sort((a, b) => Number(a) - Number(b));
    keys = [...ints, ...names.filter((k) => !ints.includes(k))];
    values = keys.map((k) => convert(ch[k]));
  } else return null;
  if (values.some((x) => Number.isNaN(x))) return null;
  return keys ? { values, keys } : { values };
}

export class StreamParser {
  private mode: WaveProtocol = 'auto';
  private detected: StreamProtocol | null = null;
  private buf: Uint8Array = EMPTY;
  private skipPartial = false;
  private accepted = 0;
  private candidate = 0;
  private repeats = 0;

  get protocol(): StreamProtocol | null {
    return this.mode === 'auto' ? this.detected : this.mode;
  }

  /** The chart's protocol changed: detection, channel count and buffer are forgotten. */
  setMode(mode: WaveProtocol): void {
    if (mode === this.mode) return;
    this.mode = mode;
    this.forget();
    this.skipPartial = false;
  }

  /** Port open or panel opened: like a mode change, and the first (maybe partial) frame is dropped. */
  resync(): void {
    this.forget();
    this.skipPartial = true;
  }

  feed(bytes: Uint8Array): ParsedFrame[] {
    if (bytes.length === 0) return [];
    this.buf = concat(this.buf, bytes);
    if (this.mode === 'auto' && !this.detected) {
      this.detected = detectProtocol(this.buf, bytes.length);
      if (!this.detected) {
        if (this.buf.length > DETECT_LIMIT) this.buf = this.buf.slice(this.buf.length - 3);
        return [];
      }
    }
    const protocol = this.protocol!;
    const out: ParsedFrame[] = [];
    if (protocol === 'justfloat') this.cutJustFloat(out);
    else if (protocol === 'json') this.cutJson(out);
    else this.cutFireWater(out);
    if (this.buf.length > LIMITS[protocol]) this.buf = EMPTY;
    return out;
  }

  private forget(): void {
    this.detected = null;
    this.buf = EMPTY;
    this.accepted = 0;
    this.candidate = 0;
    this.repeats = 0;
  }

  private cutJustFloat(out: ParsedFrame[]): void {
    const buf = this.buf;
    let start = 0;
    let p = 0;
    while (p + 4 <= buf.length) {
      if (!isTail(buf, p)) {
        p++;
        continue;
      }
      const values = this.justFloatValues(buf.subarray(start, p));
      if (values) out.push({ protocol: 'justfloat', values, size: p - start + 4 });
      p += 4;
      start = p;
    }
    this.buf = buf.slice(start);
  }

  private justFloatValues(c: Uint8Array): number[] | null {
    if (this.skipPartial) {
      this.skipPartial = false;
      return null;
    }
    if (c.length === 0 || c.length % 4 !== 0) return null;
    const view = new DataView(c.buffer, c.byteOffset, c.byteLength);
    const values: number[] = [];
    for (let i = 0; i < c.length; i += 4) {
      const v = view.getFloat32(i, true);
      if (!Number.isFinite(v)) return null;
      values.push(v);
    }
    const n = values.length;
    if (this.accepted === 0 || this.accepted === n) {
      this.accepted = n;
      this.candidate = 0;
      this.repeats = 0;
      return values;
    }
    if (n !== this.candidate) {
      this.candidate = n;
      this.repeats = 1;
      return null;
    }
    if (++this.repeats < 3) return null;
    this.accepted = n;
    this.candidate = 0;
    this.repeats = 0;
    return values;
  }

  private cutFireWater(out: ParsedFrame[]): void {
    const buf = this.buf;
    let at = 0;
    for (let nl = buf.indexOf(10, at); nl >= 0; nl = buf.indexOf(10, at)) {
      const line = buf.subarray(at, nl);
      const size = nl + 1 - at;
      at = nl + 1;
      if (this.skipPartial) {
        this.skipPartial = false;
        continue;
      }
      const text = latin1(line).trim();
      let list: string;
      if (text.startsWith('$')) list = text.slice(1);
      else if (text.includes(':')) list = text.slice(text.indexOf(':') + 1).trim();
      else continue;
      const values = list.split(',').map(readNumber);
      if (values.some((v) => Number.isNaN(v))) continue;
      out.push({ protocol: 'firewater', values, size });
    }
    this.buf = at > 0 ? buf.slice(at) : buf;
  }

  private cutJson(out: ParsedFrame[]): void {
    const buf = this.buf;
    let consumed = 0;
    let k = 0;
    while (k < buf.length) {
      if (buf[k] !== 123) {
        k++;
        continue;
      }
      const end = objectEnd(buf, k);
      if (end < 0) break;
      try {
        const frame = jsonFrame(JSON.parse(latin1(buf.subarray(k, end + 1))));
        if (frame) out.push({ protocol: 'json', ...frame, size: end + 1 - k });
      } catch {
        // Not JSON after all: skipped.
      }
      k = end + 1;
      consumed = k;
    }
    this.buf = consumed > 0 ? buf.slice(consumed) : buf;
  }
}

/** Index of the "}" closing the object that starts at `k`, or -1 when it has not arrived. */
function objectEnd(buf: Uint8Array, k: number): number {
  let depth = 0;
  let inString = false;
  let escaped = false;
  for (let i = k; i < buf.length; i++) {
    const b = buf[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (b === 92) escaped = true;
      else if (b === 34) inString = false;
    } else if (b === 34) inString = true;
    else if (b === 123) depth++;
    else if (b === 125 && --depth === 0) return i;
  }
  return -1;
}
