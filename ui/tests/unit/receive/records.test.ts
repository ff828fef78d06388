import { describe, expect, it } from 'vitest';
import { buildSaveText, renderRecord, takeWithinBudget, readMaxChars, readMaxFrames, type ReceiveRecord } from '../../../src/receive/records';
import { redecodeHistory } from '../../../src/receive/redecode';
import { formatClock, saveFileName } from '../../../src/receive/clock';

const rx = (text: string, extra: Partial<ReceiveRecord> = {}): ReceiveRecord => ({ type: 'rx', ts: 'T', text, ...extra });

describe('line text prefixes', () => {
  it.each([
    ['rx at line start', [rx('a\r\nb\r\n')], '[T] a\r\n[T] b\r\n'],
    ['two frames each ending CR LF', [rx('x\r\n'), rx('y\r\n')], '[T] x\r\n[T] y\r\n'],
    ['rx continuing a line gets no lead prefix', [rx('ab'), rx('cd\n')], '[T] abcd\n'],
    ['empty lines keep no prefix', [rx('a\n\nb')], '[T] a\n\n[T] b'],
    ['break after adds a line feed', [rx('a', { breakAfter: true }), rx('b')], '[T] a\n[T] b'],
    ['a system line always starts with its prefix', [rx('part'), { type: 'sys', ts: 'S', text: '[SYS] x\n' }], '[T] part[S] [SYS] x\n'],
    ['no ts, no prefix', [{ type: 'rx', text: 'a\nb' }], 'a\nb'],
    ['hex records', [{ type: 'rx', ts: 'T', data: Uint8Array.of(0xaa, 0x55), breakAfter: true }], '[T] AA 55 \n'],
  ] as [string, ReceiveRecord[], string][])('%s', (_name, recs, want) => {
    const st = { atLineStart: true };
    expect(recs.map((r) => renderRecord(r, true, st)).join('')).toBe(want);
  });

  it('saved text puts tx and sys lines on lines of their own', () => {
    const hist: ReceiveRecord[] = [rx('partial'), { type: 'tx', ts: 'X', text: '[TX] hi' }, rx('next\n')];
    expect(buildSaveText(hist, false)).toBe('partial\n[TX] hi\nnext\n');
    expect(buildSaveText(hist, true)).toBe('[T] partial\n[X] [TX] hi\n[T] next\n');
    expect(buildSaveText([], true)).toBe('');
  });
});

describe('draw budget', () => {
  it('takes the newest records until their cost reaches the budget', () => {
    const batch = Array.from({ length: 10000 }, (_, i) => rx(String(i % 10)));
    const taken = takeWithinBudget(batch, 4096);
    expect(taken).toHaveLength(4096);
    expect(taken.at(-1)).toBe(batch.at(-1));
    const hex = [
      { type: 'rx' as const, data: new Uint8Array(10) },
      { type: 'rx' as const, data: new Uint8Array(10) },
    ];
    expect(takeWithinBudget(hex, 31)).toHaveLength(1);
  });

  it.each([
    [readMaxChars, '5000', 200000],
    [readMaxChars, '20000', 20000],
    [readMaxChars, 'x', 200000],
    [readMaxFrames, '99', 5000],
    [readMaxFrames, '100', 100],
  ])('limit %#', (fn, v, want) => {
    expect(fn(v)).toBe(want);
  });
});

describe('re-decoding', () => {
  it('GBK text received while UTF-8 was selected reads right after switching', () => {
    const gbk = Uint8Array.of(0xc4, 0xe3, 0xba, 0xc3, 0x0a); // 你好\n
    const hist: ReceiveRecord[] = [
      { type: 'rx', text: new TextDecoder().decode(gbk), raw: gbk },
      { type: 'sys', text: 'x' },
    ];
    expect(hist[0].text).toContain('\ufffd');
    redecodeHistory(hist, new TextDecoder('gbk'), false);
    expect(hist[0].text).toBe('你好\n');
  });

  it("carries a split character between pieces of one frame and reports the open frame's last character", () => {
    const hist: ReceiveRecord[] = [
      { type: 'rx', text: '?', raw: Uint8Array.of(0x41, 0xc4) },
      { type: 'rx', text: '?', raw: Uint8Array.of(0xe3), continuation: true },
      { type: 'rx', text: '?', raw: Uint8Array.of(0xba), continuation: false },
    ];
    const last = redecodeHistory(hist, new TextDecoder('gbk'), true);
    expect(hist.map((r) => r.text)).toEqual(['A', '你', '']);
    expect(last).toBe('');
  });
});

describe('clock texts', () => {
  it('formats local time with milliseconds and makes the save file name', () => {
    const d = new Date(2026, 0, 2, 3, 4, 5, 67);
    expect(formatClock(d.getTime())).toBe('03:04:05.067');
    expect(formatClock(0)).toMatch(/^\d\d:\d\d:\d\d\.\d{3}$/);
    expect(saveFileName(d)).toBe('serial-20260102-030405.txt');
  });
});
