// Byte <-> hexadecimal text conversions used by the receive view, framing
// settings and the send panel.

import { ByteText, HEX_FORMAT_ERROR } from '../bridge/byteText';

export const HEX_FORMAT_MESSAGE = HEX_FORMAT_ERROR;

const HEX_DIGITS = '0123456789ABCDEF';

/** Every byte as two upper-case digits followed by one blank ("AA 55 "). */
export function toHex(bytes: Uint8Array): string {
  let out = '';
  for (const b of bytes) out += HEX_DIGITS[b >> 4] + HEX_DIGITS[b & 15] + ' ';
  return out;
}

/** Upper-case pairs separated by single blanks, no trailing blank ("AA 55"). */
export function toHexSpaced(bytes: Uint8Array): string {
  return toHex(bytes).trimEnd();
}

/** White space anywhere is ignored; the rest must be pairs of hex digits. */
export function fromHex(text: string): Uint8Array {
  return ByteText.fromHex(text);
}

export function concatBytes(parts: readonly (Uint8Array | null | undefined)[]): Uint8Array {
  let total = 0;
  for (const p of parts) if (p) total += p.length;
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    if (!p) continue;
    out.set(p, at);
    at += p.length;
  }
  return out;
}
