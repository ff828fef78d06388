import { describe, expect, it } from 'vitest';
import { SendController } from '../../../src/send/sendController';
import { InterfaceError, type AutoSendEvent } from '../../../src/bridge';

function fixture(over: { open?: boolean; input?: string; hex?: boolean; echo?: boolean; interval?: number; failWrite?: unknown } = {}) {
  const s = { open: over.open ?? true, input: over.input ?? 'hello', autoChecked: false, autoSending: false };
  const out = { writes: [] as number[][], lines: [] as [string, number | undefined][], sys: [] as string[], toasts: [] as string[], tx: 0, starts: [] as number[], stops: 0, stream: 0 };
  let auto: ((ev: AutoSendEvent) => void) | null = null;
  const timers: (() => void)[] = [];
  const c = new SendController({
    isOpen: () => s.open,
    write: async (b) => {
      if (over.failWrite) throw over.failWrite;
      out.writes.push([...b]);
    },
    autoStart: async (_b, _i, id) => void out.starts.push(id),
    autoStop: async () => void out.stops++,
    onAuto: (h) => ((auto = h), () => undefined),
    options: () => ({ hex: over.hex ?? false, addChecksum: false, checksumType: 'sum', appendNewline: true, newlineType: 'crlf', echoTx: over.echo ?? true }),
    input: () => s.input,
    interval: () => over.interval ?? 1000,
    autoChecked: () => s.autoChecked,
    setAutoChecked: (on) => (s.autoChecked = on),
    setAutoSending: (on) => (s.autoSending = on),
    toastWarning: (k) => out.toasts.push(k),
    toastSendFailed: (m) => out.toasts.push(`sendFailed(${m})`),
    writeSendLine: (t, at) => out.lines.push([t, at]),
    writeSystemLine: (t) => out.sys.push(t),
    addTx: (n) => (out.tx += n),
    streamTx: () => out.stream++,
    label: (k) => (k === 'sys.tx' ? '[TX]' : '[TX ERROR]'),
    presetLabel: (n) => `[TX${n}]`,
    now: () => 5,
    setTimer: (fn) => (timers.push(fn), timers.length),
    clearTimer: (h) => (timers[(h as number) - 1] = () => undefined),
  });
  return { c, s, out, timers, event: (ev: Partial<AutoSendEvent>) => auto!({ id: c.runId, sends: 1, bytes: 7, at: 1000, stopped: false, error: null, ...ev }) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('sending once', () => {
  it('writes the bytes with the line ending and echoes the trimmed text', async () => {
    const f = fixture({ input: '  hello ' });
    f.c.sendNow();
    await settle();
    expect(f.out.writes).toEqual([[104, 101, 108, 108, 111, 13, 10]]);
    expect(f.out.lines).toEqual([['[TX] hello\n', undefined]]);
    expect(f.out.tx).toBe(7);
    expect(f.out.stream).toBe(1);
  });

  it('hex echo shows every byte sent, line ending included', async () => {
    const f = fixture({ input: 'aa 55', hex: true });
    f.c.sendNow();
    await settle();
    expect(f.out.lines[0][0]).toBe('[TX] AA 55 0D 0A \n');
  });

  it.each([
    [{ open: false }, ['toast.connectFirst']],
    [{ input: 'A', hex: true }, ['sendFailed(HEX 格式错误：请输入两位一组的十六进制字节（如 AA 55）)']],
    [{ input: '   ' }, []],
  ])('%j sends nothing', async (over, toasts) => {
    const f = fixture(over);
    f.c.sendNow();
    await settle();
    expect(f.out.writes).toEqual([]);
    expect(f.out.toasts).toEqual(toasts);
  });

  it('a failed write writes the TX ERROR line and leaves the counters', async () => {
    const f = fixture({ failWrite: { message: '串口未连接' } });
    f.c.sendNow();
    await settle();
    expect(f.out.sys).toEqual(['[TX ERROR] 串口未连接\n']);
    expect(f.out.tx).toBe(0);
  });

  it('preset 3 writes its numbered line even with echo off', async () => {
    const f = fixture({ echo: false });
    f.c.sendPreset(2, { data: ' ping ', hex: false });
    await settle();
    expect(f.out.lines).toEqual([['[TX3] ping\n', undefined]]);
  });
});

describe('auto-send', () => {
  it('Send while auto-sending stops and keeps the box; pressing again starts a new run', () => {
    const f = fixture();
    f.c.autoToggled(true);
    f.s.autoChecked = true;
    expect(f.out.starts).toEqual([1]);
    f.c.sendNow();
    expect(f.out.stops).toBe(1);
    expect(f.s.autoChecked).toBe(true);
    expect(f.c.autoSending).toBe(false);
    f.c.sendNow();
    expect(f.out.starts).toEqual([1, 3]);
  });

  it('ticking the box while closed warns and clears it; a blank input warns too', () => {
    const closed = fixture({ open: false });
    closed.s.autoChecked = true;
    closed.c.autoToggled(true);
    expect(closed.out.toasts).toEqual(['toast.connectFirst']);
    expect(closed.s.autoChecked).toBe(false);
    const blank = fixture({ input: ' ' });
    blank.s.autoChecked = true;
    blank.c.autoToggled(true);
    expect(blank.out.toasts).toEqual(['toast.sendEmpty']);
    expect(blank.s.autoChecked).toBe(false);
  });

  it('at 10 ms an event of several sends is one line with the count and the current time', () => {
    const f = fixture({ interval: 10 });
    f.c.autoToggled(true);
    f.event({ sends: 4, bytes: 28, at: 1000 });
    expect(f.out.lines).toEqual([['[TX] hello ×4\n', 5]]);
    expect(f.out.tx).toBe(28);
    expect(f.out.stream).toBe(4);
  });

  it('at 100 ms lines carry the send time; a stop with an error ends the run', () => {
    const f = fixture({ interval: 100 });
    f.s.autoChecked = true;
    f.c.autoToggled(true);
    f.event({ sends: 1, at: 1234 });
    expect(f.out.lines).toEqual([['[TX] hello\n', 1234]]);
    f.event({ sends: 0, bytes: 0, stopped: true, error: new InterfaceError('device closed') });
    expect(f.c.autoSending).toBe(false);
    expect(f.s.autoChecked).toBe(false);
    expect(f.out.sys).toEqual(['[TX ERROR] device closed\n']);
  });

  it('events of an older run still count their bytes but leave the current run alone', () => {
    const f = fixture();
    f.c.autoToggled(true);
    const old = f.c.runId;
    f.c.startAutoSend();
    f.event({ id: old, sends: 1, bytes: 7, stopped: true });
    expect(f.out.tx).toBe(7);
    expect(f.c.autoSending).toBe(true);
    f.event({ id: 999, sends: 5, bytes: 35 });
    expect(f.out.tx).toBe(7);
  });

  it('edits while auto-sending restart it once, 300 ms after the last one; a committed interval restarts at once', () => {
    const f = fixture();
    f.c.autoToggled(true);
    f.c.inputChanged();
    f.c.inputChanged();
    expect(f.timers).toHaveLength(2);
    f.timers.forEach((fn) => fn());
    expect(f.out.starts).toEqual([1, 2]);
    f.c.intervalCommitted();
    expect(f.out.starts).toEqual([1, 2, 3]);
    f.c.stopAutoSend(false);
    f.c.inputChanged();
    expect(f.timers).toHaveLength(2);
  });
});
