import { describe, expect, it } from 'vitest';
import { checksum, checksumBytes, crc8 } from '../../../src/send/checksum';
import { lineEndingBytes } from '../../../src/send/lineEnding';
import { buildSendData, clampInterval, convertInputForHexMode } from '../../../src/send/sendData';
import { HEX_FORMAT_MESSAGE } from '../../../src/receive/hex';

const ascii = (s: string) => new TextEncoder().encode(s);
const hex = (b: Uint8Array) => [...b].map((x) => x.toString(16).padStart(2, '0')).join(' ');

describe('checksums', () => {
  it.each([
    ['sum', [], 0x00],
    ['sum', [0x01, 0x02, 0x03], 0x06],
    ['sum', [0xff, 0x02], 0x01],
    ['xor', [], 0x00],
    ['xor', [0xaa, 0x55], 0xff],
    ['xor', [0x12, 0x12, 0x07], 0x07],
    ['crc8', [], 0x00],
    ['crc8', [0x00], 0x00],
    ['crc8', [0x01], 0x07],
    ['crc8', [0xff], 0xf3],
    ['unknown kind counts as sum', [0x10, 0x20], 0x30],
  ])('%s over %j', (kind, bytes, want) => {
    expect(checksum(kind, Uint8Array.from(bytes))).toBe(want);
  });

  it('CRC-8/SMBUS check value over "123456789" is F4', () => {
    expect(crc8(ascii('123456789'))).toBe(0xf4);
  });

  // The catalogue's check values over "123456789", in each protocol's byte order.
  it.each([
    ['crc16modbus', '37 4b'], // 0x4B37, low byte first
    ['crc16ccitt', '29 b1'], // 0x29B1, high byte first
    ['crc32', '26 39 f4 cb'], // 0xCBF43926, little-endian
    ['crc8', 'f4'],
    ['sum', 'dd'],
    ['xor', '31'],
  ])('%s check value', (kind, want) => {
    expect(hex(checksumBytes(kind, ascii('123456789')))).toBe(want);
  });

  it.each([
    ['crc16modbus', 'ff ff'],
    ['crc16ccitt', 'ff ff'],
    ['crc32', '00 00 00 00'],
  ])('%s of nothing', (kind, want) => {
    expect(hex(checksumBytes(kind, new Uint8Array()))).toBe(want);
  });
});

describe('line endings', () => {
  it.each([
    ['crlf', [0x0d, 0x0a]],
    ['lf', [0x0a]],
    ['cr', [0x0d]],
    ['bogus', [0x0d, 0x0a]],
  ])('%s', (kind, want) => {
    expect([...lineEndingBytes(kind)]).toEqual(want);
  });
});

describe('buildSendData', () => {
  const base = { hex: false, addChecksum: false, checksumType: 'sum', appendNewline: false, newlineType: 'crlf' };

  it('appends a multi-byte CRC over the body, before the line ending', () => {
    const d = buildSendData('01 03 00 00 00 01', { ...base, hex: true, addChecksum: true, checksumType: 'crc16modbus', appendNewline: true })!;
    expect(hex(d.bytes)).toBe('01 03 00 00 00 01 84 0a 0d 0a');
  });

  it('trims, appends the checksum over the body and then the line ending', () => {
    const d = buildSendData('  hello  ', { ...base, addChecksum: true, appendNewline: true })!;
    const sum = [...ascii('hello')].reduce((a, b) => (a + b) & 0xff, 0);
    expect([...d.bytes]).toEqual([...ascii('hello'), sum, 0x0d, 0x0a]);
    expect(d.text).toBe('hello');
  });

  it('hex input ignores white space anywhere and takes XOR and LF', () => {
    const d = buildSendData(' A A 5\t5 01 ', { ...base, hex: true, addChecksum: true, checksumType: 'xor', appendNewline: true, newlineType: 'lf' })!;
    expect(hex(d.bytes)).toBe('aa 55 01 fe 0a');
    expect(d.hex).toBe(true);
  });

  it('sends text as UTF-8 as typed, backslashes included', () => {
    expect(hex(buildSendData('a\\n中', base)!.bytes)).toBe('61 5c 6e e4 b8 ad');
  });

  it('blank input is nothing to send', () => {
    expect(buildSendData('  \n\t ', base)).toBeNull();
    expect(buildSendData('', { ...base, hex: true })).toBeNull();
  });

  it.each(['A', 'AA 5', 'GG', '0x12'])('bad hex %j fails with the HEX message', (input) => {
    expect(() => buildSendData(input, { ...base, hex: true })).toThrow(HEX_FORMAT_MESSAGE);
  });
});

describe('auto-send interval', () => {
  it.each([
    ['0', 1],
    ['5000000', 3600000],
    ['abc', 1000],
    ['', 1000],
    [' 250 ', 250],
    ['-3', 1],
    ['12.7', 12],
  ])('%j -> %d', (input, want) => {
    expect(clampInterval(input)).toBe(want);
  });
});

describe('switching hex send converts the input', () => {
  it.each([
    ['AB中', true, '41 42 E4 B8 AD'],
    ['41 42 e4b8ad', false, 'AB中'],
    ['4', false, null],
    ['FF FE', false, null],
    ['   ', true, null],
  ])('%j to hex=%s', (input, toHexMode, want) => {
    expect(convertInputForHexMode(input, toHexMode)).toBe(want);
  });
});
