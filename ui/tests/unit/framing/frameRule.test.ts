import { describe, expect, it } from 'vitest';
import { chooseRule, clampTimeout, invalidCustomFields, normalizeMode } from '../../../src/framing/frameRule';

const fields = {
  frameKind: 'delimiter',
  frameHead: '',
  frameTail: '0D 0A',
  frameLength: '8',
  lenOffset: '2',
  lenType: 'u8',
  lenAdjust: '0',
};

describe('frame rule', () => {
  it.each([
    ['0', 1],
    ['70000', 60000],
    ['abc', 100],
    [' 250 ', 250],
  ])('timeout %j -> %d', (text, want) => {
    expect(clampTimeout(text)).toBe(want);
  });

  it('only Custom mode with auto framing on sends a custom rule', () => {
    expect(chooseRule(true, 'timeout', fields).rule).toEqual({ kind: 'timeout' });
    expect(chooseRule(false, 'custom', fields).rule).toEqual({ kind: 'timeout' });
    expect(chooseRule(true, 'protocol', fields).rule).toEqual({ kind: 'timeout' });
    expect(chooseRule(true, 'custom', { ...fields, frameHead: 'aa 55' })).toEqual({
      rule: { kind: 'delimiter', head: [0xaa, 0x55], tail: [0x0d, 0x0a] },
      invalid: false,
    });
  });

  it.each([
    [
      { frameKind: 'fixed', frameLength: ' 16 ' },
      { kind: 'fixed', length: 16 },
    ],
    [
      { frameKind: 'length', lenOffset: '3', lenType: 'u16be', lenAdjust: '-2' },
      { kind: 'length', offset: 3, width: 2, bigEndian: true, adjust: -2 },
    ],
    [
      { frameKind: 'length', lenType: 'u32le' },
      { kind: 'length', offset: 2, width: 4, bigEndian: false, adjust: 0 },
    ],
  ])('custom %j', (over, rule) => {
    expect(chooseRule(true, 'custom', { ...fields, ...over })).toEqual({ rule, invalid: false });
  });

  it.each([
    { frameTail: '' },
    { frameTail: 'A' },
    { frameHead: '00'.repeat(17) },
    { frameKind: 'fixed', frameLength: '0' },
    { frameKind: 'fixed', frameLength: '65537' },
    { frameKind: 'fixed', frameLength: '8.5' },
    { frameKind: 'length', lenOffset: '1025' },
    { frameKind: 'length', lenAdjust: '-65537' },
  ])('invalid custom %j falls back to timeout', (over) => {
    expect(chooseRule(true, 'custom', { ...fields, ...over })).toEqual({ rule: { kind: 'timeout' }, invalid: true });
  });

  // The settings mark these fields; only the fields of the chosen kind count.
  it.each([
    [{}, []],
    [{ frameTail: 'A' }, ['frameTail']],
    [{ frameHead: 'zz', frameTail: '00'.repeat(17) }, ['frameHead', 'frameTail']],
    [{ frameTail: '' }, ['frameHead', 'frameTail']],
    [{ frameTail: '', frameLength: 'x', lenOffset: 'x' }, ['frameHead', 'frameTail']],
    [{ frameKind: 'fixed', frameLength: '0', frameTail: 'A' }, ['frameLength']],
    [{ frameKind: 'length', lenOffset: '-1' }, ['lenOffset']],
    [{ frameKind: 'length', lenOffset: '1024', lenAdjust: '65537' }, ['lenAdjust']],
  ])('custom %j marks %j', (over, bad) => {
    expect(invalidCustomFields({ ...fields, ...over })).toEqual(bad);
  });

  it('unknown stored modes count as timeout', () => {
    expect(normalizeMode('protocol')).toBe('protocol');
    expect(normalizeMode('bogus')).toBe('timeout');
  });
});
