// The receive history and the main view's text model: records go in, runs of
// text come out for the view to draw. No DOM here; the view applies the
// emitted changes.
//
// rx records are drawn in 50 ms batches limited to a budget of characters
// (newest first); tx and system lines are drawn at once, after any pending
// batch so that line order holds. Runs are grouped into blocks of about 4096
// characters so that trimming removes whole runs cheaply.

import {
  batchBudget,
  DEFAULT_MAX_CHARS,
  DEFAULT_MAX_FRAMES,
  leavesLineStart,
  recordLineText,
  renderRecord,
  type PrefixState,
  type ReceiveRecord,
} from './records';
import { formatClock } from './clock';

export type RunKind = 'rx' | 'tx' | 'sys';

export interface Run {
  id: number;
  kind: RunKind;
  /** Text to draw (tx/sys: trailing line feed removed; they are drawn as lines of their own). */
  text: string;
  /** Character count used for trimming. */
  chars: number;
  block: number;
}

export type ViewChange = { type: 'reset' } | { type: 'append'; run: Run; newBlock: boolean } | { type: 'trim'; runs: number; chars: number };

export interface ReceiveLogOptions {
  setTimer?: (fn: () => void, ms: number) => unknown;
  clearTimer?: (handle: unknown) => void;
  /** Runs `fn` after the current task (history trimming). */
  later?: (fn: () => void) => void;
  now?: () => number;
}

const BLOCK_CHARS = 4096;
const BATCH_MS = 50;

export class ReceiveLog {
  readonly history: ReceiveRecord[] = [];
  maxFrames = DEFAULT_MAX_FRAMES;
  maxChars = DEFAULT_MAX_CHARS;
  timestamps = false;

  private pending: ReceiveRecord[] = [];
  private batchTimer: unknown = null;
  private prefix: PrefixState = { atLineStart: true };
  private runs: Run[] = [];
  private displayed = 0;
  private nextRunId = 1;
  private block = 0;
  private blockChars = 0;
  private trimQueued = false;

  private readonly viewListeners = new Set<(c: ViewChange) => void>();
  private readonly recordListeners = new Set<(recs: readonly ReceiveRecord[]) => void>();
  private readonly rebuildListeners = new Set<() => void>();

  private readonly setTimer: (fn: () => void, ms: number) => unknown;
  private readonly clearTimer: (h: unknown) => void;
  private readonly later: (fn: () => void) => void;

  constructor(opts: ReceiveLogOptions = {}) {
    this.setTimer = opts.setTimer ?? ((fn, ms) => setTimeout(fn, ms));
    this.clearTimer = opts.clearTimer ?? ((h) => clearTimeout(h as ReturnType<typeof setTimeout>));
    this.later = opts.later ?? ((fn) => setTimeout(fn, 0));
  }

  /** View changes (main view). */
  onView(fn: (c: ViewChange) => void): () => void {
    this.viewListeners.add(fn);
    return () => this.viewListeners.delete(fn);
  }

  /** Every record appended to the history, at once (filter views). */
  onRecords(fn: (recs: readonly ReceiveRecord[]) => void): () => void {
    this.recordListeners.add(fn);
    return () => this.recordListeners.delete(fn);
  }

  /** Full redraws and clears (filter views rebuild). */
  onRebuild(fn: () => void): () => void {
    this.rebuildListeners.add(fn);
    return () => this.rebuildListeners.delete(fn);
  }

  get displayedChars(): number {
    return this.displayed;
  }

  get runCount(): number {
    return this.runs.length;
  }

  pushReceiveRecords(records: readonly ReceiveRecord[]): void {
    if (records.length === 0) return;
    for (const r of records) this.history.push(r);
    this.emitRecords(records);
    for (const r of records) this.pending.push(r);
    if (this.batchTimer === null) {
      this.batchTimer = this.setTimer(() => {
        this.batchTimer = null;
        this.drawPending();
      }, BATCH_MS);
    }
    this.queueHistoryTrim();
  }

  writeSystemLine(text: string): void {
    this.writeLine('sys', text, formatClock());
  }

  /** A TX line; with a send time (ms since the epoch) its time stamp is that time. */
  writeSendLine(text: string, at?: number): void {
    this.writeLine('tx', text, formatClock(at));
  }

  /** Draws the pending batch now (also before any tx/sys line). */
  drawPending(): void {
    if (this.batchTimer !== null) {
      this.clearTimer(this.batchTimer);
      this.batchTimer = null;
    }
    if (this.pending.length === 0) return;
    const batch = this.pending;
    this.pending = [];
    const budget = batchBudget(this.maxChars);
    let cost = 0;
    let first = batch.length;
    while (first > 0 && cost < budget) {
      first--;
      const r = batch[first];
      cost += r.data ? r.data.length * 3 + 1 : recordLineText(r).length;
    }
    // Records that are not drawn still move the line-start state on.
    for (let i = 0; i < first; i++) {
      const r = batch[i];
      this.prefix.atLineStart = leavesLineStart(r, recordLineText(r), this.prefix.atLineStart);
    }
    const startsAtLineStart = this.prefix.atLineStart;
    let text = '';
    for (let i = first; i < batch.length; i++) text += renderRecord(batch[i], this.timestamps, this.prefix);
    this.appendRun('rx', text, text.length, startsAtLineStart);
  }

  /** Redraws the main view from the history; filter views rebuild too. */
  rebuild(): void {
    if (this.batchTimer !== null) this.clearTimer(this.batchTimer);
    this.batchTimer = null;
    this.pending = [];
    this.resetView();
    const limit = this.maxChars * 0.8;
    let chars = 0;
    let first = this.history.length;
    while (first > 0 && chars < limit) {
      first--;
      chars += recordLineText(this.history[first]).length;
    }
    let atLineStart = true;
    if (first > 0) {
      const before = this.history[first - 1];
      atLineStart = before.type !== 'rx' || recordLineText(before).endsWith('\n');
    }
    this.prefix = { atLineStart };
    let rxText = '';
    let rxStart = atLineStart;
    const flushRx = () => {
      if (rxText !== '') this.appendRun('rx', rxText, rxText.length, rxStart);
      rxText = '';
    };
    for (let i = first; i < this.history.length; i++) {
      const r = this.history[i];
      if (r.type === 'rx') {
        if (rxText === '') rxStart = this.prefix.atLineStart;
        rxText += renderRecord(r, this.timestamps, this.prefix);
      } else {
        flushRx();
        this.appendLine(r);
      }
    }
    flushRx();
    for (const fn of this.rebuildListeners) fn();
  }

  /** Empties history, pending batch and view. */
  clear(): void {
    if (this.batchTimer !== null) this.clearTimer(this.batchTimer);
    this.batchTimer = null;
    this.pending = [];
    this.history.length = 0;
    this.resetView();
    this.prefix = { atLineStart: true };
    for (const fn of this.rebuildListeners) fn();
  }

  private writeLine(kind: 'tx' | 'sys', text: string, ts: string): void {
    this.drawPending();
    const r: ReceiveRecord = { type: kind, ts, text };
    this.history.push(r);
    this.emitRecords([r]);
    this.appendLine(r);
    this.queueHistoryTrim();
  }

  private appendLine(r: ReceiveRecord): void {
    this.prefix.atLineStart = true;
    let text = renderRecord(r, this.timestamps, this.prefix);
    if (text.endsWith('\r\n')) text = text.slice(0, -2);
    else if (text.endsWith('\n')) text = text.slice(0, -1);
    // A line of its own: counted with the line feed that separates it.
    this.appendRun(r.type as RunKind, text, text.length + 1, true);
  }

  private appendRun(kind: RunKind, text: string, chars: number, startsAtLineStart: boolean): void {
    if (text === '' && kind === 'rx') return;
    let newBlock = false;
    if (this.runs.length === 0 || (startsAtLineStart && this.blockChars >= BLOCK_CHARS)) {
      newBlock = this.runs.length > 0;
      if (newBlock) this.block++;
      this.blockChars = 0;
    }
    const run: Run = { id: this.nextRunId++, kind, text, chars, block: this.block };
    this.runs.push(run);
    this.blockChars += chars;
    this.displayed += chars;
    this.emitView({ type: 'append', run, newBlock });
    this.trimView();
  }

  /** Over the limit: drop whole runs from the oldest end down to 80 %. */
  private trimView(): void {
    if (this.displayed <= this.maxChars) return;
    const target = this.maxChars * 0.8;
    let n = 0;
    let chars = 0;
    while (n < this.runs.length - 1 && this.displayed - chars > target) {
      chars += this.runs[n].chars;
      n++;
    }
    if (n === 0) return;
    this.runs.splice(0, n);
    this.displayed -= chars;
    this.emitView({ type: 'trim', runs: n, chars });
  }

  private resetView(): void {
    this.runs = [];
    this.displayed = 0;
    this.block = 0;
    this.blockChars = 0;
    this.emitView({ type: 'reset' });
  }

  private queueHistoryTrim(): void {
    if (this.trimQueued || this.history.length <= this.maxFrames) return;
    this.trimQueued = true;
    this.later(() => {
      this.trimQueued = false;
      const excess = this.history.length - this.maxFrames;
      if (excess > 0) this.history.splice(0, excess);
    });
  }

  private emitView(c: ViewChange): void {
    for (const fn of this.viewListeners) fn(c);
  }

  private emitRecords(recs: readonly ReceiveRecord[]): void {
    for (const fn of this.recordListeners) {
      try {
        fn(recs);
      } catch (err) {
        console.error('[receive] record listener failed:', err);
      }
    }
  }
}
