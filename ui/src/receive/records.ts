// Receive records and the text each one contributes to the view or a saved file.

import { toHex } from './hex';

export type RecordType = 'rx' | 'tx' | 'sys';

export interface ReceiveRecord {
  type: RecordType;
  /** Frame number (rx only). */
  idx?: number;
  ts?: string;
  /** rx in text mode: decoded text; tx and sys: the whole line. */
  text?: string;
  /** rx in text mode: the bytes behind `text`. */
  raw?: Uint8Array;
  /** rx in hex mode: the received bytes. */
  data?: Uint8Array;
  breakAfter?: boolean;
  continuation?: boolean;
}

/** The record's text without any time prefix. */
export function recordLineText(r: ReceiveRecord): string {
  if (r.type !== 'rx') return r.text ?? '';
  const body = r.data ? toHex(r.data) : (r.text ?? '');
  return r.breakAfter ? body + '\n' : body;
}

/** Whether a record ends its line (tx/sys always; rx when its text ends with a line feed). */
export function leavesLineStart(r: ReceiveRecord, text: string, before: boolean): boolean {
  if (r.type !== 'rx') return true;
  if (text === '') return before;
  return text.endsWith('\n');
}

/**
 * Adds the "[ts] " prefix: after every line feed that is followed by a
 * character other than a line feed, and at the start for tx/sys always and
 * for rx only when the view was at a line start.
 */
export function applyPrefix(r: ReceiveRecord, text: string, atLineStart: boolean): string {
  if (!r.ts || text === '') return text;
  const prefix = `[${r.ts}] `;
  const inner = text.replace(/\n(?=[^\n])/g, '\n' + prefix);
  const lead = r.type !== 'rx' || atLineStart;
  return lead ? prefix + inner : inner;
}

export interface PrefixState {
  atLineStart: boolean;
}

/** Line text of a record as drawn, advancing the line-start state. */
export function renderRecord(r: ReceiveRecord, timestamps: boolean, state: PrefixState): string {
  const text = recordLineText(r);
  const out = timestamps ? applyPrefix(r, text, state.atLineStart) : text;
  state.atLineStart = leavesLineStart(r, text, state.atLineStart);
  return out;
}

/** The file text of a saved history: every record, tx/sys lines on lines of their own. */
export function buildSaveText(history: readonly ReceiveRecord[], timestamps: boolean): string {
  const state: PrefixState = { atLineStart: true };
  let out = '';
  for (const r of history) {
    if (r.type !== 'rx') {
      if (out !== '' && !out.endsWith('\n')) out += '\n';
      state.atLineStart = true;
      let line = renderRecord(r, timestamps, state);
      if (!line.endsWith('\n')) line += '\n';
      out += line;
    } else {
      out += renderRecord(r, timestamps, state);
    }
  }
  return out;
}

/** Cost of a record for the draw budget: 3 per byte plus 1 for hex, text length otherwise. */
export function drawCost(r: ReceiveRecord): number {
  if (r.data) return r.data.length * 3 + 1;
  return recordLineText(r).length;
}

/**
 * Of a batch of pending rx records, the newest ones whose cost reaches the
 * budget (taken from the newest backwards), in arrival order.
 */
export function takeWithinBudget<T extends ReceiveRecord>(batch: readonly T[], budget: number): T[] {
  let cost = 0;
  let first = batch.length;
  while (first > 0 && cost < budget) {
    first--;
    cost += drawCost(batch[first]);
  }
  return batch.slice(first);
}

/** Draw budget for one 50 ms batch. */
export function batchBudget(maxChars: number): number {
  return Math.min(4096, Math.floor(maxChars / 2));
}

export const DEFAULT_MAX_FRAMES = 5000;
export const DEFAULT_MAX_CHARS = 200000;

/** `bufferMaxFrames`: below 100 or not a number gives 5000. */
export function readMaxFrames(v: unknown): number {
  const n = typeof v === 'number' ? v : parseInt(String(v ?? ''), 10);
  return Number.isFinite(n) && n >= 100 ? Math.trunc(n) : DEFAULT_MAX_FRAMES;
}

/** `bufferMaxChars`: below 10000 or not a number gives 200000. */
export function readMaxChars(v: unknown): number {
  const n = typeof v === 'number' ? v : parseInt(String(v ?? ''), 10);
  return Number.isFinite(n) && n >= 10000 ? Math.trunc(n) : DEFAULT_MAX_CHARS;
}
