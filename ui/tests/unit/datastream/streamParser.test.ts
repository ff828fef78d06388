import { describe, expect, it } from 'vitest';
import { StreamParser, detectProtocol, jsonFrame, readNumber } from '../../../src/datastream/streamParser';

const enc = (s: string) => new TextEncoder().encode(s);
const TAIL = [0, 0, 0x80, 0x7f];
function jf(...values: number[]): Uint8Array {
  const b = new Uint8Array(values.length * 4 + 4);
  const v = new DataView(b.buffer);
  values.forEach((x, i) => v.setFloat32(i * 4, x, true));
  b.set(TAIL, values.length * 4);
  return b;
}

describe('stream parser', () => {
  it('auto-detects FireWater and reads prefixes, blanks and infinities; drops bad lines', () => {
    const p = new StreamParser();
    const out = p.feed(enc('ch:1.25,-3.40\n$1,0x1F,0b101,0o17, 2.5e1\nx:1,abc\nx:1,,3\nplain\nx:Infinity,-Infinity\r\n'));
    expect(p.protocol).toBe('firewater');
    expect(out.map((f) => f.values)).toEqual([
      [1.25, -3.4],
      [1, 31, 5, 15, 25],
      [1, 0, 3],
      [Infinity, -Infinity],
    ]);
    expect(out[0].size).toBe(14);
  });

  it('after a resync the first FireWater line is dropped, even if complete', () => {
    const p = new StreamParser();
    p.resync();
    expect(p.feed(enc('$1\n$2\n')).map((f) => f.values)).toEqual([[2]]);
  });

  it('JustFloat channel count 3 -> 4: the first two 4-channel frames are dropped', () => {
    const p = new StreamParser();
    const chunks = [jf(1, 2, 3), jf(1, 2, 3, 4), jf(5, 6, 7, 8), jf(9, 10, 11, 12), jf(13, 14, 15, 16)];
    const out = chunks.flatMap((c) => p.feed(c));
    expect(out.map((f) => f.values.length)).toEqual([3, 4, 4]);
    expect(out[1].values).toEqual([9, 10, 11, 12]);
    expect(out[0].size).toBe(16);
  });

  it('a JustFloat payload of 6 bytes or with NaN is dropped', () => {
    const p = new StreamParser();
    p.setMode('justfloat');
    expect(p.feed(Uint8Array.from([1, 2, 3, 4, 5, 6, ...TAIL]))).toEqual([]);
    expect(p.feed(jf(NaN, 1))).toEqual([]);
    expect(p.feed(jf(1, 2)).map((f) => f.values)).toEqual([[1, 2]]);
  });

  it('JSON objects: shapes, key order, split chunks, and no 4097-byte rule', () => {
    const p = new StreamParser();
    expect(p.feed(enc('{"ch":{"b":1,"10":2,"a":3,"2":4}}{"v":[1,'))[0]).toMatchObject({ keys: ['2', '10', 'b', 'a'], values: [4, 2, 1, 3] });
    expect(p.feed(enc('"2",null,true,[3]]}')).map((f) => f.values)).toEqual([[1, 2, 0, 1, 3]]);
    expect(jsonFrame({ v: [{}] })).toBeNull();
    expect(jsonFrame({ ch: [7, 8] })).toEqual({ values: [7, 8], keys: ['0', '1'] });
    expect(jsonFrame([1])).toBeNull();
    // An unfinished object is waited for, past 4097 bytes.
    expect(p.feed(enc('{"v":[' + ' '.repeat(5000)))).toEqual([]);
    expect(p.feed(enc('1]}')).map((f) => f.values)).toEqual([[1]]);
  });

  it('detection: binary without the tail finds nothing; a tail split over chunks is found', () => {
    expect(detectProtocol(Uint8Array.from([1, 2, 3]), 3)).toBeNull();
    expect(detectProtocol(enc('{"a":1'), 6)).toBeNull();
    expect(detectProtocol(Uint8Array.from([5, 0, 0, 0x80, 0x7f]), 2)).toBe('justfloat');
  });

  it.each([
    ['', 0],
    ['0x', NaN],
    ['-0x1', NaN],
    ['0b102', NaN],
    ['5.', 5],
    ['.5', 0.5],
    ['1e3', 1000],
    ['nan', NaN],
    ['1.5V', NaN],
    ['+Infinity', Infinity],
  ])('number reader %j', (text, value) => {
    expect(readNumber(text)).toBe(value);
  });
});
