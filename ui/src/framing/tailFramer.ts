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

/** Offsets just after each tail in `buf` (cut positions), for the tail kind. */
export function findCuts(buf: Uint8Array, tail: TailKind): number[] {
  const cuts: number[] = [];
  switch (tail) {
    case 'justfloat': {
      let at = indexOfJustFloat(buf);
      while (at >= 0) {
        cuts.push(at + 4);
        at = indexOfJustFloat(buf, at + 4);
      }
      break;
    }
    case 'crlf':
      for (let i = 0; i + 1 < buf.length; i++) if (buf[i] === 13 && buf[i + 1] === 10) cuts.push(++i + 1);
      break;
    case 'lf':
    case 'cr': {
      const b = tail === 'lf' ? 10 : 13;
      for (let i = 0; i < buf.length; i++) if (buf[i] === b) cuts.push(i + 1);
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

export class TailFramer {
  mode: WaveProtocol = 'auto';
  detected: TailKind | null = null;
  private pending: Uint8Array = new Uint8Array(0);
  private sinceCut = 0;

  get pendingLength(): number {
    return this.pending.length;
  }

  setMode(mode: WaveProtocol): void {
    if (mode !== this.mode) {
      this.mode = mode;
      this.detected = null;
    }
  }

  reset(): void {
    this.pending = new Uint8Array(0);
    this.sinceCut = 0;
    this.detected = null;
  }

  /** Empties the pending bytes and returns them. */
  takeRest(): Uint8Array {
    const rest = this.pending;
    this.pending = new Uint8Array(0);
    this.sinceCut = 0;
    return rest;
  }

  /** Appends bytes and returns the complete frames they finish. */
  push(bytes: Uint8Array): Uint8Array[] {
    if (bytes.length > 0) {
      const joined = new Uint8Array(this.pending.length + bytes.length);
      joined.set(this.pending);
      joined.set(bytes, this.pending.length);
      this.pending = joined;
    }
    this.sinceCut += bytes.length;
    if (this.detected && this.sinceCut > REDETECT_AFTER) this.detected = null;
    if (!this.detected) {
      this.detected = detectTail(this.pending.subarray(Math.max(0, this.pending.length - DETECT_WINDOW)), this.mode);
    }
    const frames: Uint8Array[] = [];
    if (this.detected) {
      const cuts = findCuts(this.pending, this.detected);
      let start = 0;
      for (const cut of cuts) {
        if (cut > start) frames.push(this.pending.slice(start, cut));
        start = cut;
      }
      if (start > 0) {
        this.pending = this.pending.slice(start);
        this.sinceCut = this.pending.length;
      }
    }
    if (this.pending.length > BUFFER_LIMIT) frames.push(this.takeRest());
    return frames;
  }
}
