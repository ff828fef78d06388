// One-byte checksums appended to sent data.

export type ChecksumKind = 'sum' | 'xor' | 'crc8';

export const CHECKSUM_KINDS: readonly { value: ChecksumKind; label: string }[] = [
  { value: 'sum', label: 'ADD8' },
  { value: 'xor', label: 'XOR' },
  { value: 'crc8', label: 'CRC8' },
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
