import { afterEach, describe, expect, test, vi } from 'vitest';
import { ByteText, HEX_FORMAT_ERROR } from '../../src/bridge/byteText';
import { ConfirmController } from '../../src/bridge/confirm';
import { ToastQueue, TOAST_FADE_MS, TOAST_SHOW_MS, toastCorner } from '../../src/bridge/toast';
import { TrafficCounters } from '../../src/bridge/traffic';

describe('ByteText', () => {
  test.each([
    ['AA 55', [0xaa, 0x55]],
    ['a a 5 5', [0xaa, 0x55]],
    ['aa\t55\n0d0A', [0xaa, 0x55, 0x0d, 0x0a]],
    ['', []],
    ['   ', []],
  ])('fromHex(%j)', (text, bytes) => {
    expect(Array.from(ByteText.fromHex(text))).toEqual(bytes);
  });

  test.each(['A A5', 'AA 5', 'GG', '0x12', 'AA-55'])('fromHex(%j) fails with the HEX message', (text) => {
    expect(() => ByteText.fromHex(text)).toThrow(HEX_FORMAT_ERROR);
  });

  test('hex and UTF-8 forms', () => {
    expect(ByteText.toHex([0xaa, 0x55])).toBe('AA 55 ');
    expect(ByteText.toHex([0x0a])).toBe('0A ');
    expect(ByteText.toHex([])).toBe('');
    expect(ByteText.toHexCompact(new Uint8Array([0xaa, 0x05]))).toBe('aa05');
    expect(ByteText.toUtf8([0xe4, 0xb8, 0xad, 0xff, 0x41])).toBe('中\ufffdA');
    expect(Array.from(ByteText.fromUtf8('é'))).toEqual([0xc3, 0xa9]);
    expect(Array.from(ByteText.concat([1], null, new Uint8Array([2, 3]), undefined))).toEqual([1, 2, 3]);
    expect(Array.from(ByteText.concat([[1], null, [2]]))).toEqual([1, 2]);
  });
});

describe('toasts', () => {
  afterEach(() => vi.useRealTimers());

  test('a fifth toast within three seconds leaves three on screen', () => {
    vi.useFakeTimers();
    const queue = new ToastQueue();
    for (let i = 1; i <= 5; i++) {
      queue.show(`t${i}`, i === 5 ? 'error' : 'info');
      vi.advanceTimersByTime(100);
    }
    vi.advanceTimersByTime(TOAST_FADE_MS);
    expect(queue.current().map((t) => t.text)).toEqual(['t3', 't4', 't5']);
    expect(queue.current().at(-1)!.kind).toBe('error');
  });

  test('a toast stays 3000 ms, fades 300 ms, then is gone', () => {
    vi.useFakeTimers();
    const queue = new ToastQueue();
    queue.show('hello');
    vi.advanceTimersByTime(TOAST_SHOW_MS - 1);
    expect(queue.current()).toMatchObject([{ text: 'hello', kind: 'info', leaving: false }]);
    vi.advanceTimersByTime(1);
    expect(queue.current()).toMatchObject([{ leaving: true }]);
    vi.advanceTimersByTime(TOAST_FADE_MS);
    expect(queue.current()).toEqual([]);
  });

  test('the stack sits inside the bottom right of the page area, or above the status bar without one', () => {
    expect(toastCorner({ right: 960, bottom: 500 }, { width: 960, height: 660 })).toEqual({ right: 24, bottom: 216 });
    expect(toastCorner({ right: 900, bottom: 660 }, { width: 960, height: 660 })).toEqual({ right: 84, bottom: 56 });
    expect(toastCorner(null, { width: 960, height: 660 })).toEqual({ right: 16, bottom: 40 });
  });

  test('a held toast stays until released, then its full time', () => {
    vi.useFakeTimers();
    const queue = new ToastQueue();
    queue.show('advice', 'error');
    const id = queue.current()[0].id;
    vi.advanceTimersByTime(2000);
    queue.hold(id);
    vi.advanceTimersByTime(60000);
    expect(queue.current()).toMatchObject([{ leaving: false }]);
    queue.release(id);
    vi.advanceTimersByTime(TOAST_SHOW_MS - 1);
    expect(queue.current()).toMatchObject([{ leaving: false }]);
    vi.advanceTimersByTime(1 + TOAST_FADE_MS);
    expect(queue.current()).toEqual([]);
  });
});

describe('TrafficCounters', () => {
  test('listeners hear once per display frame, and a failing listener does not stop the others', () => {
    const frames: (() => void)[] = [];
    const counters = new TrafficCounters((cb) => frames.push(cb));
    const seen: unknown[] = [];
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    counters.onChange(() => {
      throw new Error('bad listener');
    });
    const off = counters.onChange((t) => seen.push(t));

    counters.addTx(3);
    counters.addRx(10);
    counters.addRx(5);
    counters.addFrames(2);
    expect(frames).toHaveLength(1);
    frames.shift()!();
    expect(seen).toEqual([{ tx: 3, rx: 15, frames: 2 }]);
    expect(error).toHaveBeenCalledWith('[stats] subscriber failed:', expect.any(Error));

    counters.reset();
    frames.shift()!();
    expect(seen.at(-1)).toEqual({ tx: 0, rx: 0, frames: 0 });
    off();
    counters.addTx(1);
    frames.shift()!();
    expect(seen).toHaveLength(2);
    expect(counters.get()).toEqual({ tx: 1, rx: 0, frames: 0 });
    error.mockRestore();
  });
});

describe('confirmation box', () => {
  test('only one box at a time; Enter confirms on OK and cancels on Cancel', async () => {
    const box = new ConfirmController();
    const first = box.request({ title: 'T', message: 'M' });
    await expect(box.request({ message: 'second' })).resolves.toBe(false);
    expect(box.focused()).toBe('ok');
    expect(box.handleKey('Tab')).toBe(true);
    expect(box.focused()).toBe('cancel');
    expect(box.handleKey('Enter')).toBe(true);
    await expect(first).resolves.toBe(false);

    const second = box.request({});
    expect(box.handleKey('Enter')).toBe(true);
    await expect(second).resolves.toBe(true);
  });

  test('Escape cancels, alerts keep the focus on OK, other keys pass through', async () => {
    const box = new ConfirmController();
    const p = box.request({ alert: true, okText: 'Got it' });
    expect(box.handleKey('a')).toBe(false);
    box.handleKey('Tab');
    expect(box.focused()).toBe('ok');
    expect(box.handleKey('Escape')).toBe(true);
    await expect(p).resolves.toBe(false);
    expect(box.isOpen()).toBe(false);
    expect(box.handleKey('Enter')).toBe(false);
  });

  test('defaults: OK and the localised cancel text', () => {
    const box = new ConfirmController();
    let state: unknown;
    box.state.subscribe((s) => (state = s));
    void box.request({ message: 'm' });
    expect(state).toMatchObject({ okText: 'OK', cancelText: '取消', alert: false });
    box.close(true);
    expect(state).toBeNull();
  });
});
