// Turns `serial:data` items into rx records: frames the core cut, frames cut
// here by the tail framer or a frame script, and open idle frames that are
// painted in pieces while they grow.

import type { ReceiveRecord } from '../receive/records';
import { concatBytes, toHex } from '../receive/hex';
import { formatClock } from '../receive/clock';
import { TAIL_LABELS, TailFramer, type TailKind } from './tailFramer';
import type { FrameMode } from './frameRule';
import type { ReceiveItem, WaveProtocol } from '../bridge/types';

/**
 * The frame-script runner plugs in here. It answers asynchronously: the
 * frames it cuts come back through `emitFrames`.
 */
export interface ScriptHook {
  readonly running: boolean;
  feed(bytes: Uint8Array): void;
  /** Pending bytes become a frame. */
  flush(): void;
  /** A fresh context once outstanding answers are in (port open). */
  renew(): void;
  reset(): void;
}

/** The data stream table plugs in here. */
export interface StreamHook {
  bytes(data: Uint8Array): void;
  frame(data: Uint8Array): void;
  resync(): void;
  clear(): void;
}

export interface AssemblerDeps {
  /** The settings in use. */
  mode(): { autoFrame: boolean; frameMode: FrameMode; hexDisplay: boolean };
  /** The chart's waveform protocol, as the tail framer's mode. */
  chartProtocol(): WaveProtocol;
  decoder(): TextDecoder;
  pushRecords(records: ReceiveRecord[]): void;
  keepHidden(record: ReceiveRecord): void;
  writeSystemLine(text: string): void;
  /** "[系统] 识别到帧尾: {0}" in the current language. */
  tailDetectedLine(label: string): string;
  onTailAnnounced?(label: string): void;
  addRx(n: number): void;
  addFrames(n: number): void;
  script?: ScriptHook;
  stream?: StreamHook;
  now?: () => number;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (h: unknown) => void;
}

const PAINT_EVERY_MS = 200;
const CHECK_EVERY_MS = 20;
const PAINT_AT_BYTES = 8192;
const COLLECT_SLICE = 1024;
const STREAM_ROW_BYTES = 65536;

const EMPTY = new Uint8Array(0);

/** The item's bytes cut by its `frames` lengths, or null when it has none. */
export function splitPieces(bytes: Uint8Array, frames: number[] | null | undefined): Uint8Array[] | null {
  if (!Array.isArray(frames) || frames.length === 0) return null;
  const out: Uint8Array[] = [];
  let at = 0;
  for (const len of frames) {
    if (!(len > 0)) continue;
    out.push(bytes.subarray(at, Math.min(bytes.length, at + len)));
    at += len;
  }
  // Bytes beyond the listed lengths still belong to the data; never drop them.
  if (at < bytes.length) out.push(bytes.subarray(at));
  return out;
}

export class FrameAssembler {
  readonly tail = new TailFramer();
  frameCount = 0;

  // Open frame.
  frameOpen = false;
  sourceId: number | null = null;
  hasOutput = false;
  lastChar = '';
  remainder: Uint8Array = EMPTY;
  redecodedRemainderText: string | null = null;
  private chunks: Uint8Array[] = [];
  private chunkLen = 0;
  private lastPaint = 0;
  private streamChunks: Uint8Array[] = [];
  private streamLen = 0;
  private checkTimer: unknown = null;
  lastAnnouncedTail: TailKind | null = null;

  private readonly now: () => number;
  private readonly setIntervalFn: (fn: () => void, ms: number) => unknown;
  private readonly clearIntervalFn: (h: unknown) => void;

  constructor(private readonly deps: AssemblerDeps) {
    this.now = deps.now ?? (() => Date.now());
    this.setIntervalFn = deps.setInterval ?? ((fn, ms) => setInterval(fn, ms));
    this.clearIntervalFn = deps.clearInterval ?? ((h) => clearInterval(h as ReturnType<typeof setInterval>));
  }

  get collectedLength(): number {
    return this.chunkLen;
  }

  handleReceiveItem(bytes: Uint8Array, item: ReceiveItem): void {
    const { autoFrame, frameMode } = this.deps.mode();
    const script = this.deps.script;
    if (autoFrame && frameMode === 'script' && script?.running) this.handleScript(bytes, item, script);
    else if (autoFrame && frameMode === 'protocol') this.handleTail(bytes, item);
    else this.handleDefault(bytes, item, autoFrame);
  }

  private handleScript(bytes: Uint8Array, item: ReceiveItem, script: ScriptHook): void {
    if (item.frameEnd) {
      script.flush();
      return;
    }
    if (bytes.length === 0) return;
    this.received(bytes);
    const pieces = splitPieces(bytes, item.frames);
    for (const [i, piece] of (pieces ?? [bytes]).entries()) {
      if (!script.running) {
        // The script failed part way: the rest is shown as it was cut.
        this.emitFrames((pieces ?? [bytes]).slice(i));
        break;
      }
      script.feed(piece);
      if (pieces && script.running) script.flush();
    }
  }

  private handleTail(bytes: Uint8Array, item: ReceiveItem): void {
    if (item.frameEnd) {
      const rest = this.tail.takeRest();
      if (rest.length > 0) this.emitFrames([rest], true);
      return;
    }
    if (bytes.length === 0) return;
    this.received(bytes);
    this.tail.setMode(this.deps.chartProtocol());
    const pieces = splitPieces(bytes, item.frames);
    if (pieces) {
      // Cut by the core's custom rule: bytes sent before the switch to Tail
      // mode reached the core. They stay frames as cut and are not shown to
      // the tail detector, which would take the LF of a CRLF split across
      // two of them for an LF tail.
      const rest = this.tail.takeRest();
      this.emitFrames(rest.length > 0 ? [rest, ...pieces] : pieces, true);
      return;
    }
    const frames = this.tail.push(bytes);
    const detected = this.tail.detected;
    if (detected && detected !== this.lastAnnouncedTail) {
      this.lastAnnouncedTail = detected;
      const label = TAIL_LABELS[detected];
      this.deps.writeSystemLine(this.deps.tailDetectedLine(label));
      this.deps.onTailAnnounced?.(label);
    }
    this.emitFrames(frames, true);
  }

  private handleDefault(bytes: Uint8Array, item: ReceiveItem, autoFrame: boolean): void {
    if (item.frameEnd) {
      if (this.frameOpen && Number.isInteger(item.frameId) && item.frameId === this.sourceId) this.paint(true);
      return;
    }
    if (bytes.length === 0) return;
    this.deps.stream?.bytes(bytes);
    if (this.frameOpen && item.frameId !== this.sourceId) this.paint(true);
    this.deps.addRx(bytes.length);
    const pieces = splitPieces(bytes, item.frames);
    if (!autoFrame) {
      this.emitUnframed(pieces ?? [bytes]);
      return;
    }
    if (pieces) {
      if (this.frameOpen) this.paint(true);
      this.emitFrames(pieces);
      return;
    }
    if (!this.frameOpen) {
      this.frameOpen = true;
      this.sourceId = Number.isInteger(item.frameId) ? (item.frameId as number) : null;
      this.lastPaint = this.now();
      this.checkTimer = this.setIntervalFn(() => this.check(), CHECK_EVERY_MS);
    }
    // A large item is collected in slices of COLLECT_SLICE bytes, so a piece
    // of an open frame stays close to PAINT_AT_BYTES: the history holds a
    // number of records, and a fast device that sends without pause must not
    // make each of them tens of kilobytes. The slices are views (received
    // bytes are never written to); slices that follow each other in one
    // message join into one view, so a piece cut from one message is painted
    // without a copy, and only pieces that span messages are copied.
    for (let at = 0; at < bytes.length; at += COLLECT_SLICE) {
      const slice = bytes.subarray(at, at + COLLECT_SLICE);
      const last = this.chunks.length > 0 ? this.chunks[this.chunks.length - 1] : null;
      if (last && last.buffer === slice.buffer && last.byteOffset + last.length === slice.byteOffset)
        this.chunks[this.chunks.length - 1] = new Uint8Array(last.buffer, last.byteOffset, last.length + slice.length);
      else this.chunks.push(slice);
      this.chunkLen += slice.length;
      this.check();
      if (this.chunkLen >= PAINT_AT_BYTES) this.paint(false);
    }
  }

  /** The 20 ms check: a partial paint when 200 ms have passed since the last one. */
  check(): void {
    if (this.frameOpen && this.chunkLen > 0 && this.now() - this.lastPaint >= PAINT_EVERY_MS) this.paint(false);
  }

  private received(bytes: Uint8Array): void {
    this.deps.stream?.bytes(bytes);
    this.deps.addRx(bytes.length);
  }

  private decodeComplete(bytes: Uint8Array): string {
    return this.deps.decoder().decode(bytes);
  }

  /** Auto framing off: every piece is a record of its own, without a line break. */
  private emitUnframed(pieces: Uint8Array[]): void {
    const hex = this.deps.mode().hexDisplay;
    const records: ReceiveRecord[] = [];
    for (const piece of pieces) {
      if (piece.length === 0) continue;
      const bytes = piece.slice();
      this.deps.stream?.frame(bytes);
      this.frameCount++;
      const r: ReceiveRecord = { type: 'rx', idx: this.frameCount, ts: formatClock(this.now()), breakAfter: false };
      if (hex) r.data = bytes;
      else {
        r.text = this.decodeComplete(bytes);
        r.raw = bytes;
      }
      records.push(r);
    }
    if (records.length === 0) return;
    this.deps.addFrames(records.length);
    this.deps.pushRecords(records);
  }

  /**
   * Complete frames: one record each, with a line break unless the text ends one.
   * Frames that are views on a received message are copied, so that a short
   * record does not keep the whole message alive; `owned` frames are not.
   */
  emitFrames(frames: Uint8Array[], owned = false): void {
    const hex = this.deps.mode().hexDisplay;
    const records: ReceiveRecord[] = [];
    for (const frame of frames) {
      if (frame.length === 0) continue;
      const bytes = owned ? frame : frame.slice();
      this.deps.stream?.frame(bytes);
      this.frameCount++;
      const r: ReceiveRecord = { type: 'rx', idx: this.frameCount, ts: formatClock(this.now()) };
      if (hex) {
        r.data = bytes;
        r.breakAfter = true;
      } else {
        const text = this.decodeComplete(bytes);
        r.text = text;
        r.raw = bytes;
        r.breakAfter = !(text.endsWith('\r') || text.endsWith('\n'));
      }
      records.push(r);
    }
    if (records.length === 0) return;
    this.deps.addFrames(records.length);
    this.deps.pushRecords(records);
  }

  /** Shows what the open frame collected; a final paint ends the frame. */
  paint(final: boolean): void {
    if (!this.frameOpen) return;
    const { autoFrame, hexDisplay } = this.deps.mode();
    const bytes = this.chunks.length === 1 ? this.chunks[0] : concatBytes(this.chunks);
    this.chunks = [];
    this.chunkLen = 0;
    this.lastPaint = this.now();
    if (bytes.length > 0) {
      this.streamChunks.push(bytes);
      this.streamLen += bytes.length;
    }
    if ((final || this.streamLen >= STREAM_ROW_BYTES) && this.streamLen > 0) {
      this.deps.stream?.frame(concatBytes(this.streamChunks));
      this.streamChunks = [];
      this.streamLen = 0;
    }
    let text: string;
    if (hexDisplay) text = toHex(bytes);
    else {
      text = (this.redecodedRemainderText ?? '') + this.deps.decoder().decode(bytes, { stream: !final });
      this.redecodedRemainderText = null;
    }
    if (text !== '') this.lastChar = text[text.length - 1];
    if (final) {
      this.frameCount++;
      this.deps.addFrames(1);
    }
    const breakAfter = final && autoFrame && this.lastChar !== '\r' && this.lastChar !== '\n';
    const r: ReceiveRecord = {
      type: 'rx',
      idx: final ? this.frameCount : this.frameCount + 1,
      ts: formatClock(this.now()),
      breakAfter,
    };
    if (this.hasOutput) r.continuation = true;
    const unseen = this.remainder.length > 0 ? concatBytes([this.remainder, bytes]) : bytes;
    if (hexDisplay) r.data = bytes;
    else {
      r.text = text;
      r.raw = unseen;
    }
    if (text !== '' || breakAfter) {
      this.deps.pushRecords([r]);
      this.hasOutput = true;
      this.remainder = EMPTY;
    } else if (unseen.length > 0) {
      if (final) {
        this.deps.keepHidden(r);
        this.remainder = EMPTY;
      } else if (!hexDisplay) this.remainder = unseen;
    }
    if (final) this.endFrame();
  }

  private endFrame(): void {
    this.frameOpen = false;
    if (this.checkTimer !== null) this.clearIntervalFn(this.checkTimer);
    this.checkTimer = null;
    this.hasOutput = false;
    this.lastChar = '';
    this.sourceId = null;
    this.remainder = EMPTY;
    this.redecodedRemainderText = null;
  }

  closeOpenFrame(): void {
    if (this.frameOpen) this.paint(true);
  }

  /** Tail bytes (when Tail mode was in use) and script output become frames; an open frame is closed. */
  flush(tailModeInUse: boolean): void {
    if (tailModeInUse && this.tail.pendingLength > 0) this.emitFrames([this.tail.takeRest()], true);
    if (this.deps.script?.running) this.deps.script.flush();
    this.closeOpenFrame();
  }

  /** At every open, before the port opens. */
  flushFramingAtOpen(): void {
    const rest = this.tail.takeRest();
    if (rest.length > 0) this.emitFrames([rest], true);
    if (this.deps.script?.running) {
      this.deps.script.flush();
      this.deps.script.renew();
    }
    this.closeOpenFrame();
    this.tail.reset();
    this.lastAnnouncedTail = null;
    this.deps.stream?.resync();
  }

  /** Everything of the open frame is discarded; numbering starts again from 1. */
  clear(): void {
    if (this.checkTimer !== null) this.clearIntervalFn(this.checkTimer);
    this.checkTimer = null;
    this.chunks = [];
    this.chunkLen = 0;
    this.streamChunks = [];
    this.streamLen = 0;
    this.frameOpen = false;
    this.hasOutput = false;
    this.lastChar = '';
    this.sourceId = null;
    this.remainder = EMPTY;
    this.redecodedRemainderText = null;
    this.tail.reset();
    this.deps.script?.reset();
    this.deps.stream?.clear();
    this.frameCount = 0;
  }
}
