// Checksums appended to sent data: the one-byte kinds and the common CRCs, each
// with the byte order its protocol puts on the wire.

export type ChecksumKind = 'sum' | 'xor' | 'crc8' | 'crc16modbus' | 'crc16ccitt' | 'crc32';

export const CHECKSUM_KINDS: readonly { value: ChecksumKind; label: string }[] = [
  { value: 'sum', label: 'ADD8' },
  { value: 'xor', label: 'XOR' },
  { value: 'crc8', label: 'CRC8' },
  { value: 'crc16modbus', label: 'CRC-16/MODBUS' },
  { value: 'crc16ccitt', label: 'CRC-16/CCITT-FALSE' },
  { value: 'crc32', label: 'CRC-32' },
];

/** CRC-8 with polynomial 0x07, initial value 0, no reflection, no final XOR. */
export function crc8(bytes: Uint8Array): number {
  let crc = 0;
  for (const b of bytes) {
    crc ^= b;
    for (let bit = 0; bit < 8; bit++) crc = crc & 0x80 ? ((crc << 1) ^ 0x07) & 0xff : (crc << 1) & 0xff;
  }
  return crc;
}

/** CRC-16/MODBUS: polynomial 0x8005 reflected (0xA001), initial 0xFFFF. */
export function crc16Modbus(bytes: Uint8Array): number {
  let crc = 0xffff;
  for (const b of bytes) {
    crc ^= b;
    for (let bit = 0; bit < 8; bit++) crc = crc & 1 ? (crc >>> 1) ^ 0xa001 : crc >>> 1;
  }
  return crc;
}

/** CRC-16/CCITT-FALSE: polynomial 0x1021, initial 0xFFFF, not reflected. */
export function crc16CcittFalse(bytes: Uint8Array): number {
  let crc = 0xffff;
  for (const b of bytes) {
    crc ^= b << 8;
    for (let bit = 0; bit < 8; bit++) crc = crc & 0x8000 ? ((crc << 1) ^ 0x1021) & 0xffff : (crc << 1) & 0xffff;
  }
  return crc;
}

let crc32Table: Uint32Array | null = null;

/** CRC-32 (IEEE 802.3, as zip and Ethernet): reflected 0xEDB88320, initial and final XOR 0xFFFFFFFF. */
export function crc32(bytes: Uint8Array): number {
  if (!crc32Table) {
    crc32Table = new Uint32Array(256);
    for (let n = 0; n < 256; n++) {
      let c = n;
      for (let bit = 0; bit < 8; bit++) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
      crc32Table[n] = c >>> 0;
    }
  }
  let crc = 0xffffffff;
  for (const b of bytes) crc = crc32Table[(crc ^ b) & 0xff] ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

/** The one-byte checksums (ADD8, XOR, CRC8); any other text counts as ADD8. */
export function checksum(kind: string, bytes: Uint8Array): number {
  switch (kind) {
    case 'xor': {
      let x = 0;
      for (const b of bytes) x ^= b;
      return x;
    }
    case 'crc8':
      return crc8(bytes);
    default: {
      let s = 0;
      for (const b of bytes) s = (s + b) & 0xff;
      return s;
    }
  }
}

/**
 * The bytes appended for a checksum kind: MODBUS sends its CRC low byte first,
 * CCITT-FALSE high byte first, CRC-32 little-endian; the one-byte kinds one byte.
 */
export function checksumBytes(kind: string, bytes: Uint8Array): Uint8Array {
  switch (kind) {
    case 'crc16modbus': {
      const c = crc16Modbus(bytes);
      return Uint8Array.of(c & 0xff, c >>> 8);
    }
    case 'crc16ccitt': {
      const c = crc16CcittFalse(bytes);
      return Uint8Array.of(c >>> 8, c & 0xff);
    }
    case 'crc32': {
      const c = crc32(bytes);
      return Uint8Array.of(c & 0xff, (c >>> 8) & 0xff, (c >>> 16) & 0xff, c >>> 24);
    }
    default:
      return Uint8Array.of(checksum(kind, bytes));
  }
}
