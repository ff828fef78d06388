import { describe, expect, it } from 'vitest';
import { byteSize, CaptureController, type CaptureBridge } from '../../../src/receive/captureController';
import type { CaptureStatus } from '../../../src/bridge/types';

function fixture(choose: string | null = '/home/u/cap.bin') {
  const calls: string[] = [];
  const toasts: string[] = [];
  const shown: boolean[] = [];
  let status: CaptureStatus = { active: false, path: null, bytes: 0 };
  let errorHandler: (detail: string) => void = () => undefined;
  let tick: (() => void) | null = null;
  const bridge: CaptureBridge = {
    choosePath: async (format) => {
      calls.push(`choose ${format}`);
      return choose;
    },
    start: async (path, format) => {
      calls.push(`start ${path} ${format}`);
      status = { active: true, path, bytes: 0 };
      return path ?? '';
    },
    stop: async () => {
      calls.push('stop');
      status = { ...status, active: false };
      return { path: status.path, bytes: status.bytes };
    },
    status: async () => status,
    onError: (h) => {
      errorHandler = h;
      return () => undefined;
    },
  };
  const c = new CaptureController({
    bridge,
    show: (v) => shown.push(v.active),
    toast: (t, kind) => toasts.push(`${kind}:${t}`),
    text: (key, ...args) => `${key}(${args.join(',')})`,
    setInterval: (fn) => ((tick = fn), 1),
    clearInterval: () => (tick = null),
  });
  return {
    c,
    calls,
    toasts,
    shown,
    setBytes: (bytes: number) => (status = { ...status, bytes }),
    setStatus: (s: CaptureStatus) => (status = s),
    fail: (detail: string) => {
      status = { ...status, active: false };
      errorHandler(detail);
    },
    tick: async () => {
      tick?.();
      await new Promise((r) => setTimeout(r, 0));
    },
    ticking: () => tick !== null,
  };
}

describe('capture controller', () => {
  it('starts in the chosen file, counts bytes while running, and stops with a summary', async () => {
    const f = fixture();
    await f.c.toggle('text');
    expect(f.calls).toEqual(['choose text', 'start /home/u/cap.bin text']);
    expect(f.c.view).toEqual({ active: true, path: '/home/u/cap.bin', bytes: 0 });
    f.setBytes(2048);
    await f.tick();
    expect(f.c.view.bytes).toBe(2048);
    await f.c.toggle('text');
    expect(f.calls.at(-1)).toBe('stop');
    expect(f.c.view.active).toBe(false);
    expect(f.ticking()).toBe(false);
    expect(f.toasts).toEqual(['info:toast.capture.started(/home/u/cap.bin)', 'success:toast.capture.saved(2048,/home/u/cap.bin)']);
  });

  it('a cancelled dialog starts nothing', async () => {
    const f = fixture(null);
    await f.c.start('raw');
    expect(f.calls).toEqual(['choose raw']);
    expect(f.c.view.active).toBe(false);
    expect(f.toasts).toEqual([]);
  });

  it('a write failure in the core ends the capture with an error toast', async () => {
    const f = fixture();
    await f.c.start('raw');
    f.fail('No space left on device');
    expect(f.c.view.active).toBe(false);
    expect(f.ticking()).toBe(false);
    expect(f.toasts.at(-1)).toBe('error:toast.capture.error(No space left on device)');
  });

  it('shows a capture the core still runs after a reload', async () => {
    const f = fixture();
    f.setStatus({ active: true, path: '/data/capture_20261218_010203.bin', bytes: 5 });
    await f.c.refresh();
    expect(f.c.view).toEqual({ active: true, path: '/data/capture_20261218_010203.bin', bytes: 5 });
    expect(f.ticking()).toBe(true);
  });
});

describe('byteSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1536, '1.5 KiB'],
    [10 * 1024, '10 KiB'],
    [5 * 1024 * 1024 * 1024, '5.0 GiB'],
  ])('%d', (n, text) => expect(byteSize(n)).toBe(text));
});
