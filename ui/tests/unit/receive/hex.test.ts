import { describe, expect, it } from 'vitest';
import { fromHex, toHex, toHexSpaced, HEX_FORMAT_MESSAGE } from '../../../src/receive/hex';

describe('hex text', () => {
  it('toHex ends every byte with a blank', () => {
    expect(toHex(Uint8Array.of(0xaa, 0x55))).toBe('AA 55 ');
    expect(toHex(new Uint8Array(0))).toBe('');
    expect(toHexSpaced(Uint8Array.of(0x0a, 0xff))).toBe('0A FF');
  });

  it.each([
    ['A A 5 5', [0xaa, 0x55]],
    ['aa\n55', [0xaa, 0x55]],
    ['', []],
    ['   ', []],
  ])('fromHex(%j)', (text, want) => {
    expect([...fromHex(text)]).toEqual(want);
  });

  it.each(['A A5', 'AA 5', 'ZZ', '0xAA'])('fromHex(%j) fails with the HEX message', (text) => {
    expect(() => fromHex(text)).toThrow(HEX_FORMAT_MESSAGE);
  });
});
