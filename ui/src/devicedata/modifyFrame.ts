// The device memory-write command: AA 01, a 16-bit address, a type code, the
// value big-endian, and an additive checksum over everything before it.

export type ModifyType = 'uint8' | 'int8' | 'uint16' | 'int16' | 'uint32' | 'int32' | 'float';

export interface ModifyTypeInfo {
  value: ModifyType;
  /** Shown in the type list. */
  label: string;
  code: number;
  size: 1 | 2 | 4;
  /** Integer range; float has none (it must stay finite in single precision). */
  min?: bigint;
  max?: bigint;
}

export const MODIFY_TYPES: readonly ModifyTypeInfo[] = [
  { value: 'uint8', label: 'uint8_t', code: 1, size: 1, min: 0n, max: 255n },
  { value: 'int8', label: 'int8_t', code: 2, size: 1, min: -128n, max: 127n },
  { value: 'uint16', label: 'uint16_t', code: 3, size: 2, min: 0n, max: 65535n },
  { value: 'int16', label: 'int16_t', code: 4, size: 2, min: -32768n, max: 32767n },
  { value: 'uint32', label: 'uint32_t', code: 5, size: 4, min: 0n, max: 4294967295n },
  { value: 'int32', label: 'int32_t', code: 6, size: 4, min: -2147483648n, max: 2147483647n },
  { value: 'float', label: 'float', code: 7, size: 4 },
];

export const FRAME_HEAD = 0xaa;
export const FRAME_COMMAND = 0x01;

/** Localisation keys of the messages a build can fail with. */
export type ModifyErrorKey =
  | 'mod.err.addrInvalid'
  | 'mod.err.uint8'
  | 'mod.err.int8'
  | 'mod.err.uint16'
  | 'mod.err.int16'
  | 'mod.err.uint32'
  | 'mod.err.int32'
  | 'mod.err.float'
  | 'mod.err.type';

export type BuildResult = { ok: true; frame: Uint8Array } | { ok: false; key: ModifyErrorKey };

const HEX_ADDRESS = /^0[xX][0-9a-fA-F]+$/;
const DEC_DIGITS = /^\d+$/;
const INTEGER = /^[+-]?\d+$/;
const FLOAT = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** "0x" + hex digits or decimal digits, 0..65535; null otherwise. */
export function parseAddress(text: string): number | null {
  let value: bigint;
  if (HEX_ADDRESS.test(text)) value = BigInt(text.toLowerCase());
  else if (DEC_DIGITS.test(text)) value = BigInt(text);
  else return null;
  return value <= 0xffffn ? Number(value) : null;
}

/** The value's bytes, most significant first; null when it does not fit the type. */
export function encodeValue(info: ModifyTypeInfo, text: string): Uint8Array | null {
  const out = new Uint8Array(info.size);
  const view = new DataView(out.buffer);
  if (info.value === 'float') {
    if (!FLOAT.test(text)) return null;
    const single = Math.fround(Number(text));
    if (!Number.isFinite(single)) return null;
    view.setFloat32(0, single, false);
    return out;
  }
  if (!INTEGER.test(text)) return null;
  const n = BigInt(text);
  if (n < info.min! || n > info.max!) return null;
  // Two's complement of the type's width for negative values.
  let bits = BigInt.asUintN(info.size * 8, n);
  for (let i = info.size - 1; i >= 0; i--) {
    out[i] = Number(bits & 0xffn);
    bits >>= 8n;
  }
  return out;
}

/** Builds the whole frame from trimmed address and value texts. */
export function buildModifyFrame(type: string, addressText: string, valueText: string): BuildResult {
  const address = parseAddress(addressText);
  if (address === null) return { ok: false, key: 'mod.err.addrInvalid' };
  const info = MODIFY_TYPES.find((t) => t.value === type);
  if (!info) return { ok: false, key: 'mod.err.type' };
  const value = encodeValue(info, valueText);
  if (!value) return { ok: false, key: `mod.err.${info.value}` };
  const frame = new Uint8Array(6 + info.size);
  frame.set([FRAME_HEAD, FRAME_COMMAND, address >> 8, address & 0xff, info.code], 0);
  frame.set(value, 5);
  let sum = 0;
  for (let i = 0; i < frame.length - 1; i++) sum += frame[i];
  frame[frame.length - 1] = sum & 0xff;
  return { ok: true, frame };
}

/** Upper-case pairs, each followed by a blank. */
export function frameHex(frame: Uint8Array): string {
  let s = '';
  for (const b of frame) s += b.toString(16).toUpperCase().padStart(2, '0') + ' ';
  return s;
}

/** The TX line written after a successful send. */
export function modifyEchoLine(label: string, addressText: string, type: string, valueText: string, frame: Uint8Array): string {
  return `${label} ${addressText} ${type} ${valueText} => ${frameHex(frame)}\n`;
}
