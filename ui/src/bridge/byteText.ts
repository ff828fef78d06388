// Byte/text conversions shared by every panel of the workspace.

const HEX_ERROR = 'HEX 格式错误：请输入两位一组的十六进制字节（如 AA 55）';

const decoder = new TextDecoder('utf-8', { fatal: false });
const encoder = new TextEncoder();

type ByteSource = Uint8Array | readonly number[] | null | undefined;

function asBytes(b: Uint8Array | readonly number[]): Uint8Array {
  return b instanceof Uint8Array ? b : Uint8Array.from(b);
}

export const ByteText = {
  /** "AA 55 " for AA 55: upper-case pairs, each followed by one blank. */
  toHex(bytes: Uint8Array | readonly number[]): string {
    let out = '';
    for (const b of asBytes(bytes)) out += b.toString(16).toUpperCase().padStart(2, '0') + ' ';
    return out;
  },
  /** "aa55": lower-case pairs without separator. */
  toHexCompact(bytes: Uint8Array | readonly number[]): string {
    let out = '';
    for (const b of asBytes(bytes)) out += b.toString(16).padStart(2, '0');
    return out;
  },
  /** White space is removed first; the rest must be pairs of hexadecimal digits. */
  fromHex(text: string): Uint8Array {
    const compact = text.replace(/\s+/g, '');
    if (compact.length % 2 !== 0 || !/^[0-9a-fA-F]*$/.test(compact)) throw new Error(HEX_ERROR);
    const out = new Uint8Array(compact.length / 2);
    for (let i = 0; i < out.length; i++) out[i] = parseInt(compact.slice(i * 2, i * 2 + 2), 16);
    return out;
  },
  /** Lenient UTF-8: invalid sequences become U+FFFD. */
  toUtf8(bytes: Uint8Array | readonly number[]): string {
    return decoder.decode(asBytes(bytes));
  },
  fromUtf8(text: string): Uint8Array {
    return encoder.encode(text);
  },
  /** Joins byte arrays, given as arguments or as one list; missing ones are skipped. */
  concat(...parts: ByteSource[] | [ByteSource[]]): Uint8Array {
    const list: ByteSource[] =
      parts.length === 1 && Array.isArray(parts[0]) && parts[0].every((p) => p == null || typeof p !== 'number')
        ? (parts[0] as ByteSource[])
        : (parts as ByteSource[]);
    const arrays = list.filter((p): p is Uint8Array | readonly number[] => p != null).map(asBytes);
    const out = new Uint8Array(arrays.reduce((n, a) => n + a.length, 0));
    let at = 0;
    for (const a of arrays) {
      out.set(a, at);
      at += a.length;
    }
    return out;
  },
};

export const HEX_FORMAT_ERROR = HEX_ERROR;
