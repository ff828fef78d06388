import { describe, expect, it } from 'vitest';
import { splitPieces, type ScriptHook } from '../../../src/framing/frameAssembler';
import { makeAssembler, enc } from './fixture';

describe('idle and custom framing', () => {
  it('core-cut frames become one record each; a line break only when the text lacks one', () => {
    const { a, state } = makeAssembler({ mode: 'custom' });
    a.handleReceiveItem(enc('ok\r\nno-eol'), { frameId: 1, frames: [4, 6] });
    expect(state.records.map((r) => [r.idx, r.text, r.breakAfter])).toEqual([
      [1, 'ok\r\n', false],
      [2, 'no-eol', true],
    ]);
    expect(state.frames).toBe(2);
    expect(state.rx).toBe(10);
  });

  it('an idle frame is painted after 200 ms, continues, and counts once at its end mark', () => {
    const { a, state } = makeAssembler();
    a.handleReceiveItem(enc('abc'), { frameId: 7 });
    expect(state.records).toHaveLength(0);
    state.now += 199;
    a.check();
    expect(state.records).toHaveLength(0);
    state.now += 1;
    a.check();
    expect(state.records.map((r) => [r.idx, r.text, r.continuation, r.breakAfter])).toEqual([[1, 'abc', undefined, false]]);
    a.handleReceiveItem(enc('def'), { frameId: 7 });
    a.handleReceiveItem(new Uint8Array(0), { frameId: 7, frameEnd: true });
    expect(state.records.map((r) => [r.idx, r.text, r.continuation, r.breakAfter])).toEqual([
      [1, 'abc', undefined, false],
      [1, 'def', true, true],
    ]);
    expect(state.frames).toBe(1);
    expect(a.frameOpen).toBe(false);
  });

  it('8192 collected bytes paint at once; an end mark for another frame is ignored', () => {
    const { a, state } = makeAssembler();
    a.handleReceiveItem(new Uint8Array(5000).fill(0x41), { frameId: 3 });
    expect(state.records).toHaveLength(0);
    a.handleReceiveItem(new Uint8Array(4000).fill(0x41), { frameId: 3 });
    expect(state.records.map((r) => r.text!.length)).toEqual([9000]);
    a.handleReceiveItem(new Uint8Array(0), { frameId: 2, frameEnd: true });
    expect(a.frameOpen).toBe(true);
    expect(state.frames).toBe(0);
  });

  it('a large item of an open frame is painted in pieces of about 8 KiB that join to the whole, multi-byte characters intact', () => {
    const { a, state } = makeAssembler();
    const text = 'äöü-€'.repeat(4000); // 2- and 3-byte characters across every slice border
    a.handleReceiveItem(enc(text.slice(0, 10)), { frameId: 4 });
    a.handleReceiveItem(enc(text.slice(10)), { frameId: 4 });
    a.handleReceiveItem(new Uint8Array(0), { frameId: 4, frameEnd: true });
    const pieces = state.records.map((r) => r.raw!.length);
    expect(pieces.length).toBeGreaterThan(3);
    expect(Math.max(...pieces)).toBeLessThan(8192 + 1024);
    expect(state.records.map((r) => r.text).join('')).toBe(text);
    expect(state.frames).toBe(1);
  });

  it('bytes of a new frame id close the open frame first', () => {
    const { a, state } = makeAssembler();
    a.handleReceiveItem(enc('first\r\n'), { frameId: 1 });
    a.handleReceiveItem(enc('second'), { frameId: 2 });
    expect(state.records.map((r) => [r.idx, r.text, r.breakAfter])).toEqual([[1, 'first\r\n', false]]);
    expect(a.sourceId).toBe(2);
  });

  it('a two-byte character split across two pieces of an open frame is decoded whole', () => {
    const { a, state } = makeAssembler({ encoding: 'gbk' });
    const gbk = Uint8Array.of(0xc4, 0xe3, 0xba, 0xc3); // 你好
    a.handleReceiveItem(gbk.subarray(0, 3), { frameId: 1 });
    state.now += 300;
    a.check();
    expect(state.records.map((r) => r.text)).toEqual(['你']);
    a.handleReceiveItem(gbk.subarray(3), { frameId: 1 });
    a.handleReceiveItem(new Uint8Array(0), { frameId: 1, frameEnd: true });
    expect(state.records.map((r) => r.text)).toEqual(['你', '好']);
    // The raw bytes of the pieces join up to the frame, so the text can be decoded again.
    expect(state.records.flatMap((r) => [...r.raw!])).toEqual([...gbk]);
  });

  it('a partial paint that decodes to nothing keeps its bytes for the next record', () => {
    const { a, state } = makeAssembler();
    a.handleReceiveItem(Uint8Array.of(0xe4, 0xb8), { frameId: 1 });
    state.now += 300;
    a.check();
    expect(state.records).toHaveLength(0);
    a.handleReceiveItem(Uint8Array.of(0xad), { frameId: 1 });
    a.closeOpenFrame();
    expect(state.records.map((r) => [r.text, [...r.raw!]])).toEqual([['中', [0xe4, 0xb8, 0xad]]]);
  });

  it('auto framing off: every piece is its own numbered record without a break', () => {
    const { a, state } = makeAssembler({ autoFrame: false, hex: true });
    a.handleReceiveItem(Uint8Array.of(1, 2), { frameId: 1 });
    a.handleReceiveItem(Uint8Array.of(3), { frameId: 1 });
    expect(state.records.map((r) => [r.idx, [...r.data!], r.breakAfter])).toEqual([
      [1, [1, 2], false],
      [2, [3], false],
    ]);
    expect(state.frames).toBe(2);
  });

  it('clearing drops a half frame and numbering starts from 1 again', () => {
    const { a, state } = makeAssembler();
    a.handleReceiveItem(enc('a\n'), { frameId: 1, frames: [2] });
    a.handleReceiveItem(enc('half'), { frameId: 2 });
    a.clear();
    a.handleReceiveItem(enc('x\n'), { frameId: 3, frames: [2] });
    expect(state.records.map((r) => [r.idx, r.text])).toEqual([
      [1, 'a\n'],
      [1, 'x\n'],
    ]);
  });
});

describe('tail mode', () => {
  it('announces LF once and makes one frame per line; the end mark flushes the rest', () => {
    const { a, state } = makeAssembler({ mode: 'protocol' });
    a.handleReceiveItem(enc('l1\nl2\nl'), { frameId: 1 });
    a.handleReceiveItem(enc('3\nl4'), { frameId: 1 });
    expect(state.sys).toEqual(['[系统] 识别到帧尾: LF \\n\n']);
    expect(state.records.map((r) => r.text)).toEqual(['l1\n', 'l2\n', 'l3\n']);
    a.handleReceiveItem(new Uint8Array(0), { frameId: 1, frameEnd: true });
    expect(state.records.map((r) => [r.text, r.breakAfter]).at(-1)).toEqual(['l4', true]);
    a.flushFramingAtOpen();
    a.handleReceiveItem(enc('again\n'), { frameId: 2 });
    expect(state.sys).toHaveLength(2);
  });

  it('JSON objects separated by CR LF: the last one waits for the next object', () => {
    const { a, state } = makeAssembler({ mode: 'protocol' });
    a.handleReceiveItem(enc('{"a":1}\r\n{"b":2}\r\n'), { frameId: 1 });
    expect(state.records.map((r) => r.text)).toEqual(['{"a":1}\r\n']);
    a.handleReceiveItem(enc('{'), { frameId: 1 });
    expect(state.records.map((r) => r.text)).toEqual(['{"a":1}\r\n', '{"b":2}\r\n']);
  });

  it('pieces the old custom rule cut after the switch stay as cut and do not mislead the detector', () => {
    const { a, state } = makeAssembler({ mode: 'protocol' });
    // A fixed length of 4 splits CR LF: "one\r" | "\ntwo" must not read as an LF tail.
    a.handleReceiveItem(enc('one\r\ntwo\r\n'), { frameId: 1, frames: [4, 4, 2] });
    expect(state.records.map((r) => r.text)).toEqual(['one\r', '\ntwo', '\r\n']);
    expect(state.sys).toEqual([]);
    a.handleReceiveItem(enc('one\r\ntwo\r\n'), { frameId: 2 });
    expect(state.sys).toEqual(['[系统] 识别到帧尾: CRLF \\r\\n\n']);
    expect(state.records.map((r) => r.text).slice(3)).toEqual(['one\r\n', 'two\r\n']);
  });
});

describe('script mode hook', () => {
  it('feeds pieces to a running script and shows the rest directly once it fails', () => {
    let running = true;
    const fed: string[] = [];
    const calls: string[] = [];
    const script: ScriptHook = {
      get running() {
        return running;
      },
      feed: (b) => {
        fed.push(new TextDecoder().decode(b));
        // The runner fails at once and gives its bytes back as a frame.
        running = false;
        a.emitFrames([b]);
      },
      flush: () => calls.push('flush'),
      renew: () => calls.push('renew'),
      reset: () => calls.push('reset'),
    };
    const { a, state } = makeAssembler({ mode: 'script', script });
    a.handleReceiveItem(enc('abxy'), { frameId: 1, frames: [2, 2] });
    expect(fed).toEqual(['ab']);
    expect(state.records.map((r) => r.text)).toEqual(['ab', 'xy']);
    // With the script stopped, data is handled as in idle mode.
    a.handleReceiveItem(enc('zz'), { frameId: 2 });
    expect(a.frameOpen).toBe(true);
    running = true;
    a.handleReceiveItem(new Uint8Array(0), { frameId: 2, frameEnd: true });
    a.flushFramingAtOpen();
    expect(calls).toEqual(['flush', 'flush', 'renew']);
  });
});

describe('splitPieces', () => {
  it('cuts by frame lengths and never drops trailing bytes', () => {
    expect(splitPieces(Uint8Array.of(1, 2, 3, 4), [1, 2])!.map((p) => [...p])).toEqual([[1], [2, 3], [4]]);
    expect(splitPieces(Uint8Array.of(1), [])).toBeNull();
    expect(splitPieces(Uint8Array.of(1), null)).toBeNull();
  });
});

describe('flushing at close', () => {
  it('tail bytes become a frame and an open idle frame is closed', () => {
    const tail = makeAssembler({ mode: 'protocol' });
    tail.a.handleReceiveItem(enc('a\nrest'), { frameId: 1 });
    tail.a.flush(true);
    expect(tail.state.records.map((r) => r.text)).toEqual(['a\n', 'rest']);
    const idle = makeAssembler();
    idle.a.handleReceiveItem(enc('open'), { frameId: 1 });
    idle.a.flush(false);
    expect(idle.state.records.map((r) => [r.text, r.breakAfter])).toEqual([['open', true]]);
    expect(idle.state.frames).toBe(1);
  });
});
