import { describe, expect, it } from 'vitest';
import { parsePresets, serializePresets, PRESET_COUNT } from '../../../src/send/presets';

const entry = (i: number) => ({ name: `n${i}`, data: `d${i}`, hex: i % 2 === 0 });

describe('preset storage', () => {
  it('of twelve stored entries loads the first ten', () => {
    const list = parsePresets(JSON.stringify(Array.from({ length: 12 }, (_, i) => entry(i))));
    expect(list).toHaveLength(PRESET_COUNT);
    expect(list[9]).toEqual(entry(9));
  });

  it.each([
    ['an object', JSON.stringify({ name: 'x' })],
    ['unreadable JSON', '[{"name":'],
    ['nothing stored', null],
    ['a number', '5'],
  ])('%s gives ten empty presets', (_what, stored) => {
    expect(parsePresets(stored)).toEqual(Array.from({ length: 10 }, () => ({ name: '', data: '', hex: false })));
  });

  it('repairs bad fields and fills up to ten', () => {
    const list = parsePresets(JSON.stringify([{ name: 7, data: 'AA', hex: 'true' }, null, { name: 'ok', data: 'x', hex: true }]));
    expect(list.slice(0, 3)).toEqual([
      { name: '', data: 'AA', hex: false },
      { name: '', data: '', hex: false },
      { name: 'ok', data: 'x', hex: true },
    ]);
    expect(list).toHaveLength(10);
  });

  it('round-trips as an array of ten', () => {
    const list = parsePresets(null);
    list[2] = { name: 'ping', data: 'AA 55', hex: true };
    const text = serializePresets(list);
    expect(JSON.parse(text)).toHaveLength(10);
    expect(parsePresets(text)[2]).toEqual({ name: 'ping', data: 'AA 55', hex: true });
  });
});
