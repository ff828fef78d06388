import { describe, expect, it } from 'vitest';
import { buildModifyFrame, frameHex, modifyEchoLine } from '../../../src/devicedata/modifyFrame';

const hex = (type: string, address: string, value: string) => {
  const r = buildModifyFrame(type, address, value);
  return r.ok ? frameHex(r.frame).trim() : r.key;
};

describe('modify command frames', () => {
  // type, address, value, frame (or the message key)
  it.each([
    ['uint16', '0x1000', '123', 'AA 01 10 00 03 00 7B 39'],
    ['float', '0x0020', '1.5', 'AA 01 00 20 07 3F C0 00 00 D1'],
    ['uint8', '0', '0', 'AA 01 00 00 01 00 AC'],
    ['uint8', '0', '255', 'AA 01 00 00 01 FF AB'],
    ['uint8', '0', '256', 'mod.err.uint8'],
    ['uint8', '0', '-1', 'mod.err.uint8'],
    ['uint8', '0', '0x10', 'mod.err.uint8'],
    ['int8', '0', '-128', 'AA 01 00 00 02 80 2D'],
    ['int8', '0', '127', 'AA 01 00 00 02 7F 2C'],
    ['int8', '0', '128', 'mod.err.int8'],
    ['int8', '0', '-129', 'mod.err.int8'],
    ['uint16', '0', '65535', 'AA 01 00 00 03 FF FF AC'],
    ['uint16', '0', '65536', 'mod.err.uint16'],
    ['uint16', '0', '-1', 'mod.err.uint16'],
    ['int16', '0', '-2', 'AA 01 00 00 04 FF FE AC'],
    ['int16', '0', '-32768', 'AA 01 00 00 04 80 00 2F'],
    ['int16', '0', '32767', 'AA 01 00 00 04 7F FF 2D'],
    ['int16', '0', '32768', 'mod.err.int16'],
    ['int16', '0', '-32769', 'mod.err.int16'],
    ['uint32', '0', '4294967295', 'AA 01 00 00 05 FF FF FF FF AC'],
    ['uint32', '0', '4294967296', 'mod.err.uint32'],
    ['uint32', '0', '-1', 'mod.err.uint32'],
    ['int32', '0', '-2147483648', 'AA 01 00 00 06 80 00 00 00 31'],
    ['int32', '0', '2147483647', 'AA 01 00 00 06 7F FF FF FF 2D'],
    ['int32', '0', '+2147483647', 'AA 01 00 00 06 7F FF FF FF 2D'],
    ['int32', '0', '2147483648', 'mod.err.int32'],
    ['int32', '0', '-2147483649', 'mod.err.int32'],
    ['int32', '0', '1.0', 'mod.err.int32'],
    ['float', '0', '-2', 'AA 01 00 00 07 C0 00 00 00 72'],
    ['float', '0', '.5e1', 'AA 01 00 00 07 40 A0 00 00 92'],
    ['float', '0', '3.4028234e38', 'AA 01 00 00 07 7F 7F FF FF AE'],
    ['float', '0', '3.5e38', 'mod.err.float'],
    ['float', '0', '1e40', 'mod.err.float'],
    ['float', '0', 'NaN', 'mod.err.float'],
    ['float', '0', 'Infinity', 'mod.err.float'],
    ['float', '0', '1e', 'mod.err.float'],
    ['float', '0', '.', 'mod.err.float'],
    ['uint8', '65535', '1', 'AA 01 FF FF 01 01 AB'],
    ['uint8', '0xffff', '1', 'AA 01 FF FF 01 01 AB'],
    ['uint8', '0X00FF', '1', 'AA 01 00 FF 01 01 AC'],
    ['uint8', '65536', '1', 'mod.err.addrInvalid'],
    ['uint8', '0x10000', '1', 'mod.err.addrInvalid'],
    ['uint8', '0x', '1', 'mod.err.addrInvalid'],
    ['uint8', '-1', '1', 'mod.err.addrInvalid'],
    ['uint8', '10h', '1', 'mod.err.addrInvalid'],
    ['double', '0', '1', 'mod.err.type'],
  ])('%s at %s = %s → %s', (type, address, value, expected) => {
    expect(hex(type, address, value)).toBe(expected);
  });

  it('echo line: label, the texts as typed, the frame as upper-case pairs each followed by a blank', () => {
    const r = buildModifyFrame('uint16', '0x1000', '123');
    if (!r.ok) throw new Error(r.key);
    expect(modifyEchoLine('[MODIFY]', '0x1000', 'uint16', '123', r.frame)).toBe('[MODIFY] 0x1000 uint16 123 => AA 01 10 00 03 00 7B 39 \n');
  });
});
