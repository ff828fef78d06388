// Cuts a byte stream into frames at well-known tails: JustFloat
// (00 00 80 7F), CR LF, LF, CR, or the end of a JSON object. The tail is
// detected from the data unless the chart's protocol fixes it.

import type { WaveProtocol } from '../bridge/types';

export type TailKind = 'justfloat' | 'json' | 'crlf' | 'lf' | 'cr';

export const TAIL_LABELS: Record<TailKind, string> = {
  justfloat: 'JustFloat 00 00 80 7F',
  crlf: 'CRLF \\r\\n',
  lf: 'LF \\n',
  cr: 'CR \\r',
  json: 'JSON {…}',
};

const REDETECT_AFTER = 4096;
const DETECT_WINDOW = 1024;
const BUFFER_LIMIT = 65536;

function indexOfJustFloat(buf: Uint8Array, from = 0): number {
  for (let i = from; i + 3 < buf.length; i++) {
    if (buf[i] === 0 && buf[i + 1] === 0 && buf[i + 2] === 0x80 && buf[i + 3] === 0x7f) return i;
  }
  return -1;
}

function isTextByte(b: number): boolean {
  return (b >= 32 && b <= 126) || b === 9 || b === 10 || b === 13 || b >= 128;
}

function detectLineEnding(win: Uint8Array): TailKind | null {
  for (let i = 0; i + 1 < win.length; i++) if (win[i] === 13 && win[i + 1] === 10) return 'crlf';
  if (win.includes(10)) return 'lf';
  for (let i = 0; i + 1 < win.length; i++) if (win[i] === 13) return 'cr';
  return null;
}

/** The tail kind the bytes show, for the given mode. */
export function detectTail(win: Uint8Array, mode: WaveProtocol): TailKind | null {
  if (mode === 'justfloat') return 'justfloat';
  if (mode === 'json') return 'json';
  if (mode === 'firewater') return detectLineEnding(win);
  if (indexOfJustFloat(win) >= 0) return 'justfloat';
  let text = 0;
  for (const b of win) if (isTextByte(b)) text++;
  if (win.length === 0 || text < win.length * 0.9) return null;
  if (win.includes(0x7b) && win.includes(0x7d)) return 'json';
  return detectLineEnding(win);
}

/**
 * Offsets just after each tail in `buf` (cut positions), for the tail kind.
 * `from` skips bytes already known to hold no tail start (not for JSON, whose
 * nesting has to be followed from the first byte).
 */
export function findCuts(buf: Uint8Array, tail: TailKind, from = 0): number[] {
  const cuts: number[] = [];
  switch (tail) {
    case 'justfloat': {
      let at = indexOfJustFloat(buf, from);
      while (at >= 0) {
        cuts.push(at + 4);
        at = indexOfJustFloat(buf, at + 4);
      }
      break;
    }
    case 'crlf':
      for (let i = from; i + 1 < buf.length; i++) if (buf[i] === 13 && buf[i + 1] === 10) cuts.push(++i + 1);
      break;
    case 'lf':
    case 'cr': {
      const b = tail === 'lf' ? 10 : 13;
      for (let i = from; i < buf.length; i++) if (buf[i] === b) cuts.push(i + 1);
      break;
    }
    case 'json': {
      let depth = 0;
      let inString = false;
      let escaped = false;
      let closed = false;
      for (let i = 0; i < buf.length; i++) {
        const c = buf[i];
        if (closed) {
          // White space after an object belongs to it; the cut goes before the next other byte.
          if (c === 10 || c === 13 || c === 32 || c === 9) continue;
          cuts.push(i);
          closed = false;
        }
        if (inString) {
          if (escaped) escaped = false;
          else if (c === 0x5c) escaped = true;
          else if (c === 0x22) inString = false;
          continue;
        }
        if (c === 0x22 && depth > 0) inString = true;
        else if (c === 0x7b) depth++;
        else if (c === 0x7d && depth > 0) {
          depth--;
          if (depth === 0) closed = true;
        }
      }
      break;
    }
  }
  return cuts;
}

/** Bytes before the end of a scan that a tail of this kind could still start in. */
const TAIL_OVERLAP: Record<TailKind, number> = { justfloat: 3, crlf: 1, lf: 0, cr: 0, json: Infinity };

const EMPTY = new Uint8Array(0);

export class TailFramer {
  mode: WaveProtocol = 'auto';
  detected: TailKind | null = null;
  // The pending bytes are buf[start, end): a buffer that grows by doubling and
  // is reused, so a push costs the bytes it brings, not the bytes pending.
  private buf = new Uint8Array(4096);
  private start = 0;
  private end = 0;
  private sinceCut = 0;
  // Pending bytes already scanned for `scannedKind` without a cut.
  private scanned = 0;
  private scannedKind: TailKind | null = null;

  get pendingLength(): number {
    return this.end - this.start;
  }

  setMode(mode: WaveProtocol): void {
    if (mode !== this.mode) {
      this.mode = mode;
      this.detected = null;
    }
  }

  reset(): void {
    this.release();
    this.start = this.end = 0;
    this.sinceCut = 0;
    this.scanned = 0;
    this.detected = null;
  }

  /** Empties the pending bytes and returns them (a copy of their own). */
  takeRest(): Uint8Array {
    const rest = this.end > this.start ? this.buf.slice(this.start, this.end) : EMPTY;
    this.start = this.end = 0;
    this.sinceCut = 0;
    this.scanned = 0;
    this.release();
    return rest;
  }

  /** Appends bytes and returns the complete frames they finish, each a copy of its own. */
  push(bytes: Uint8Array): Uint8Array[] {
    if (bytes.length > 0) this.append(bytes);
    this.sinceCut += bytes.length;
    if (this.detected && this.sinceCut > REDETECT_AFTER) this.detected = null;
    if (!this.detected) {
      this.detected = detectTail(this.buf.subarray(Math.max(this.start, this.end - DETECT_WINDOW), this.end), this.mode);
    }
    const frames: Uint8Array[] = [];
    if (this.detected) {
      const pending = this.buf.subarray(this.start, this.end);
      const kind = this.detected;
      const from = kind === this.scannedKind ? Math.max(0, this.scanned - TAIL_OVERLAP[kind]) : 0;
      const cuts = findCuts(pending, kind, from);
      let at = 0;
      for (const cut of cuts) {
        if (cut > at) frames.push(pending.slice(at, cut));
        at = cut;
      }
      if (at > 0) {
        this.start += at;
        if (this.start === this.end) this.start = this.end = 0;
        this.sinceCut = this.pendingLength;
      }
      this.scannedKind = kind;
      this.scanned = this.pendingLength;
    }
    if (this.pendingLength > BUFFER_LIMIT) frames.push(this.takeRest());
    return frames;
  }

  /** A buffer grown by one huge push is not kept. */
  private release(): void {
    if (this.start === this.end && this.buf.length > 4 * BUFFER_LIMIT) this.buf = new Uint8Array(4096);
  }

  private append(bytes: Uint8Array): void {
    const length = this.end - this.start;
    if (this.end + bytes.length > this.buf.length) {
      const need = length + bytes.length;
      // Room enough after moving the pending bytes to the front: no new buffer.
      if (need <= this.buf.length / 2) this.buf.copyWithin(0, this.start, this.end);
      else {
        const grown = new Uint8Array(Math.max(need, this.buf.length * 2));
        grown.set(this.buf.subarray(this.start, this.end));
        this.buf = grown;
      }
      this.start = 0;
      this.end = length;
    }
    this.buf.set(bytes, this.end);
    this.end += bytes.length;
  }
}
