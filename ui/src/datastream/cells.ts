// Cell texts of the data stream table and of its copies and exports.

import { formatClock } from '../receive/clock';
import { formatReadout } from '../chart/format';
import type { StreamProtocol } from './streamParser';

export const CONTENT_SHOWN_BYTES = 512;
export const FILTER_BYTES = 4096;

export const PROTOCOL_NAMES: Record<StreamProtocol, string> = { justfloat: 'JustFloat', json: 'JSON', firewater: 'FireWater' };

export interface RawRow {
  idx: number;
  at: number;
  type: 'rx' | 'tx';
  data: Uint8Array;
}

export interface ParsedRow {
  idx: number;
  at: number;
  protocol: StreamProtocol;
  /** One per column; NaN where the frame has no value for it. */
  values: number[];
  size: number;
  names?: string[];
}

export const timeText = (at: number) => formatClock(at);
export const dirText = (type: 'rx' | 'tx') => (type === 'rx' ? 'RX' : 'TX');

/** Upper-case hex pairs separated by single blanks. */
export function hexText(bytes: Uint8Array): string {
  let s = '';
  for (let i = 0; i < bytes.length; i++) {
    if (i > 0) s += ' ';
    s += bytes[i].toString(16).toUpperCase().padStart(2, '0');
  }
  return s;
}

const decoders = new Map<string, TextDecoder>();

function decoderFor(encoding: string): TextDecoder {
  let d = decoders.get(encoding);
  if (!d) {
    try {
      d = new TextDecoder(encoding);
    } catch {
      d = new TextDecoder('utf-8');
    }
    decoders.set(encoding, d);
  }
  return d;
}

/** Decoded text with control characters made visible (\r \n \t, else \xNN). */
export function escapedText(bytes: Uint8Array, encoding: string): string {
  const text = decoderFor(encoding).decode(bytes);
  // eslint-disable-next-line no-control-regex -- control characters are what this escapes
  return text.replace(/[\x00-\x1f\x7f]/g, (c) => {
    if (c === '\r') return '\\r';
    if (c === '\n') return '\\n';
    if (c === '\t') return '\\t';
    return '\\x' + c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0');
  });
}

export function contentText(bytes: Uint8Array, hex: boolean, encoding: string): string {
  return hex ? hexText(bytes) : escapedText(bytes, encoding);
}

/** The content cell: at most the first 512 bytes, then " …". */
export function contentCell(bytes: Uint8Array, hex: boolean, encoding: string): string {
  if (bytes.length <= CONTENT_SHOWN_BYTES) return contentText(bytes, hex, encoding);
  return contentText(bytes.subarray(0, CONTENT_SHOWN_BYTES), hex, encoding) + ' …';
}

export const valueCell = (v: number, decimals: number) => formatReadout(v, decimals);

/** Values in copies and exports: empty for NaN, whole numbers as they are, else 7 significant digits. */
export function exportValue(v: number): string {
  if (Number.isNaN(v)) return '';
  if (Number.isInteger(v) || !Number.isFinite(v)) return String(v);
  return String(Number(v.toPrecision(7)));
}

/** The text the filter tests for a raw row. */
export function rawFilterText(r: RawRow, hex: boolean, encoding: string): string {
  return `${timeText(r.at)} ${dirText(r.type)} ${contentText(r.data.subarray(0, FILTER_BYTES), hex, encoding)}`;
}

/** The text the filter tests for a parsed row. */
export function parsedFilterText(r: ParsedRow, decimals: number): string {
  return [timeText(r.at), PROTOCOL_NAMES[r.protocol], ...r.values.map((v) => valueCell(v, decimals))].join(' ');
}

/** Column titles for the value columns. */
export function channelTitles(count: number, keys: readonly (string | null)[], chartChannels: readonly { name: string; protocolKey?: string }[]): string[] {
  const out: string[] = [];
  for (let i = 0; i < count; i++) {
    const key = keys[i];
    if (key != null) out.push(chartChannels.find((c) => c.protocolKey === key)?.name ?? key);
    else out.push(chartChannels[i]?.name ?? `CH${i + 1}`);
  }
  return out;
}

/** A CSV field, quoted when it holds a quote, comma or line feed. */
export function csvField(s: string): string {
  return /[",\n\r]/.test(s) ? `"${s.replace(/"/g, '""')}"` : s;
}

/** CSV (with byte-order mark and CR LF) or tab-separated text of a header and rows. */
export function tableText(header: string[], rows: string[][], csv: boolean): string {
  if (!csv) return [header, ...rows].map((r) => r.join('\t')).join('\n');
  return '\ufeff' + [header, ...rows].map((r) => r.map(csvField).join(',')).join('\r\n') + '\r\n';
}

const pad = (n: number) => String(n).padStart(2, '0');

/** stream-YYYYMMDD-HHMMSS.csv / .txt in local time. */
export function exportFileName(csv: boolean, now: Date = new Date()): string {
  const date = `${now.getFullYear()}${pad(now.getMonth() + 1)}${pad(now.getDate())}`;
  const time = `${pad(now.getHours())}${pad(now.getMinutes())}${pad(now.getSeconds())}`;
  return `stream-${date}-${time}.${csv ? 'csv' : 'txt'}`;
}
