// Turning the send input into bytes, and the small conversions around it.

import { checksumBytes } from './checksum';
import { lineEndingBytes } from './lineEnding';
import { concatBytes, fromHex, toHexSpaced } from '../receive/hex';

export interface SendOptions {
  hex: boolean;
  addChecksum: boolean;
  checksumType: string;
  appendNewline: boolean;
  newlineType: string;
}

export interface SendData {
  bytes: Uint8Array;
  /** The trimmed input as typed. */
  text: string;
  hex: boolean;
}

/**
 * Builds the bytes to send. Returns null for a blank input; throws the HEX
 * message on bad hexadecimal. Text is sent as UTF-8 exactly as typed (no
 * escape sequences).
 */
export function buildSendData(input: string, opts: SendOptions): SendData | null {
  const text = input.trim();
  if (text === '') return null;
  const body = opts.hex ? fromHex(text) : new TextEncoder().encode(text);
  const parts: Uint8Array[] = [body];
  if (opts.addChecksum) parts.push(checksumBytes(opts.checksumType, body));
  if (opts.appendNewline) parts.push(lineEndingBytes(opts.newlineType));
  return { bytes: concatBytes(parts), text, hex: opts.hex };
}

export const AUTO_INTERVAL_MIN = 1;
export const AUTO_INTERVAL_MAX = 3_600_000;
export const AUTO_INTERVAL_DEFAULT = 1000;

/** The auto-send interval field as an integer in 1..3600000, or 1000 when it is not a number. */
export function clampInterval(text: string | number): number {
  const n = typeof text === 'number' ? text : parseInt(String(text).trim(), 10);
  if (!Number.isFinite(n)) return AUTO_INTERVAL_DEFAULT;
  return Math.min(AUTO_INTERVAL_MAX, Math.max(AUTO_INTERVAL_MIN, Math.trunc(n)));
}

/**
 * Converts the input in place when "Hex send" is switched. Returns the new
 * text, or null when the input is blank or cannot be converted (it then
 * stays as it is).
 */
export function convertInputForHexMode(input: string, toHexMode: boolean): string | null {
  if (input.trim() === '') return null;
  if (toHexMode) return toHexSpaced(new TextEncoder().encode(input));
  try {
    const bytes = fromHex(input);
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return null;
  }
}
