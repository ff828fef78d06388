import { describe, expect, it } from 'vitest';
import { detectTail, TailFramer } from '../../../src/framing/tailFramer';

const enc = (s: string) => new TextEncoder().encode(s);
const dec = (frames: Uint8Array[]) => frames.map((f) => new TextDecoder().decode(f));
const JF = [0x00, 0x00, 0x80, 0x7f];

describe('tail detection', () => {
  it.each([
    ['a\r\nb\nc', 'auto', 'crlf'],
    ['a\nb\r', 'auto', 'lf'],
    ['a\rb', 'auto', 'cr'],
    ['ab\r', 'auto', null],
    ['{"a":1}\r\n', 'auto', 'json'],
    ['{"a":1}\r\n', 'firewater', 'crlf'],
    ['plain', 'json', 'json'],
    ['plain', 'justfloat', 'justfloat'],
  ])('%j in mode %s -> %s', (text, mode, want) => {
    expect(detectTail(enc(text), mode as never)).toBe(want);
  });

  it('finds a JustFloat tail anywhere and refuses binary noise', () => {
    expect(detectTail(Uint8Array.from([1, 2, 3, ...JF, 9]), 'auto')).toBe('justfloat');
    expect(detectTail(Uint8Array.from([0, 1, 2, 3, 4, 5, 6, 10]), 'auto')).toBeNull();
  });
});

describe('TailFramer', () => {
  it('cuts lines across split chunks and keeps the rest pending', () => {
    const f = new TailFramer();
    expect(dec(f.push(enc('one\ntw')))).toEqual(['one\n']);
    expect(f.detected).toBe('lf');
    expect(dec(f.push(enc('o\nthree')))).toEqual(['two\n']);
    expect(new TextDecoder().decode(f.takeRest())).toBe('three');
  });

  it('cuts CR LF only after the pair, even when the pair is split', () => {
    const f = new TailFramer();
    expect(dec(f.push(enc('a\r\nb\r')))).toEqual(['a\r\n']);
    expect(dec(f.push(enc('\nc')))).toEqual(['b\r\n']);
  });

  it('JSON objects keep their trailing white space and the last waits for the next object', () => {
    const f = new TailFramer();
    expect(dec(f.push(enc('{"a":"}{"}\r\n{"b":{"c":2}}\r\n')))).toEqual(['{"a":"}{"}\r\n']);
    expect(dec(f.push(enc('{"d":3}')))).toEqual(['{"b":{"c":2}}\r\n']);
    expect(new TextDecoder().decode(f.takeRest())).toBe('{"d":3}');
  });

  it('cuts after every JustFloat tail', () => {
    const f = new TailFramer();
    const frame = [1, 2, 3, 4, ...JF];
    const out = f.push(Uint8Array.from([...frame, ...frame, 7]));
    expect(out.map((x) => [...x])).toEqual([frame, frame]);
    expect(f.pendingLength).toBe(1);
  });

  it('emits everything pending as one frame beyond 64 KiB without a tail', () => {
    const f = new TailFramer();
    expect(f.push(new Uint8Array(60000).fill(0x41))).toEqual([]);
    const out = f.push(new Uint8Array(6000).fill(0x41));
    expect(out.map((x) => x.length)).toEqual([66000]);
    expect(f.pendingLength).toBe(0);
  });

  it('drops the detection after 4096 bytes without a cut, and on a mode change', () => {
    const f = new TailFramer();
    f.push(enc('x\n'));
    expect(f.detected).toBe('lf');
    f.push(new Uint8Array(5000).fill(0x01));
    expect(f.detected).toBeNull();
    f.push(enc('y\r\n'));
    f.setMode('justfloat');
    expect(f.detected).toBeNull();
  });
});

describe('TailFramer fed in pieces', () => {
  // Whatever the piece sizes, the frames and the rest are those of one push:
  // tails split across pieces, pending bytes kept over many pushes, a buffer
  // that grows and is reused.
  const streams: [string, number[]][] = [
    ['lf', [...enc('alpha\nbeta\n\ngamma\n'.repeat(40) + 'tail')]],
    ['crlf', [...enc('one\r\ntwo\r\r\n'.repeat(40) + 'x\r')]],
    ['justfloat', Array.from({ length: 60 }, (_, i) => [i, 0, 0x80, ...JF]).flat()],
    ['json', [...enc('{"a":"}\\"{"}\r\n{"b":{"c":[1,2]}} '.repeat(20) + '{"d":')]],
  ];
  it.each(streams)('%s: every split gives the frames of one push', (kind, bytes) => {
    const whole = new TailFramer();
    whole.setMode(kind === 'justfloat' ? 'justfloat' : kind === 'json' ? 'json' : 'auto');
    const want = whole.push(Uint8Array.from(bytes)).map((f) => [...f]);
    const wantRest = [...whole.takeRest()];
    expect(want.length).toBeGreaterThan(10);
    for (const size of [1, 2, 3, 5, 7, 64, 1000]) {
      const f = new TailFramer();
      f.setMode(whole.mode);
      const got: number[][] = [];
      for (let at = 0; at < bytes.length; at += size) got.push(...f.push(Uint8Array.from(bytes.slice(at, at + size))).map((x) => [...x]));
      expect(got).toEqual(want);
      expect([...f.takeRest()]).toEqual(wantRest);
    }
  });

  it('frames are copies of their own, not views on the reused buffer', () => {
    const f = new TailFramer();
    const [first] = f.push(enc('abc\n'));
    f.push(enc('xyz\n'));
    expect(new TextDecoder().decode(first)).toBe('abc\n');
    expect(first.byteOffset).toBe(0);
    expect(first.buffer.byteLength).toBe(4);
  });
});
