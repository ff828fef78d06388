// Byte <-> hexadecimal text conversions used by the receive view, framing
// settings and the send panel.

export const HEX_FORMAT_MESSAGE = 'HEX 格式错误：请输入两位一组的十六进制字节（如 AA 55）';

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
  const digits = text.replace(/\s+/g, '');
  if (digits.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(digits)) {
    throw new Error(HEX_FORMAT_MESSAGE);
  }
  const out = new Uint8Array(digits.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = parseInt(digits.slice(i * 2, i * 2 + 2), 16);
  return out;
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
