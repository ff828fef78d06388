import { describe, expect, it } from 'vitest';
import { StubAdapter, setAdapter, dispatchEvent } from '../../../src/bridge/ipc';
import { host, toUiError } from '../../../src/receive/host';
import { loadWorkspaceSettings } from '../../../src/receive/workspaceSettings';

function stub() {
  const calls: string[] = [];
  const a = new StubAdapter();
  for (const cmd of ['serial_open', 'serial_close', 'serial_write', 'serial_auto_start', 'serial_auto_stop', 'serial_configure_framing']) {
    a.register(cmd, (args) => {
      calls.push(cmd);
      return args && null;
    });
  }
  setAdapter(a);
  return calls;
}

describe('stand-alone serial bridge', () => {
  it('a write overtaken by a close fails as "not connected" and never reaches the core', async () => {
    const calls = stub();
    const write = host.serial.write(Uint8Array.of(1));
    const close = host.serial.close();
    await expect(write).rejects.toMatchObject({ code: 'error.serial.closed', message: '串口未连接' });
    await close;
    expect(calls).toEqual(['serial_close']);
  });

  it('an auto-send start stopped before its turn fails; the core only sees the stop', async () => {
    const calls = stub();
    const start = host.serial.autoStart(Uint8Array.of(1), 10, 1);
    const stop = host.serial.autoStop();
    await expect(start).rejects.toMatchObject({ code: 'error.serial.closed' });
    await stop;
    expect(calls).toEqual(['serial_auto_stop']);
  });

  it('delivers every item of a data event in order and nothing after unsubscribing', async () => {
    stub();
    const got: number[][] = [];
    const off = host.serial.onData((bytes) => got.push([...bytes]));
    await new Promise((r) => setTimeout(r, 0));
    dispatchEvent('serial:data', [{ data: [1], frameId: 1 }, { data: [2, 3], frameId: 1 }, { data: [], frameId: 1, frameEnd: true }]);
    off();
    dispatchEvent('serial:data', [{ data: [9], frameId: 2 }]);
    expect(got).toEqual([[1], [2, 3], []]);
  });

  it('maps core errors to localised messages with their detail', () => {
    const tr = (key: string, fb?: string) => (key === 'error.serial.closed' ? '串口未连接' : (fb ?? key));
    expect(toUiError({ code: 'error.serial.closed', params: { detail: 'x' } }, tr)).toEqual({ message: '串口未连接: x', code: 'error.serial.closed' });
    expect(toUiError({ code: 'error.other', params: {} }, tr)).toEqual({ message: 'error.other', code: 'error.other' });
    expect(toUiError('plain', tr)).toEqual({ message: 'plain' });
  });
});

describe('stored workspace settings', () => {
  it('takes a stored value only when its JSON type matches the default', () => {
    const s = loadWorkspaceSettings({ hexDisplay: 'true', frameTimeout: 250, baudRateSelect: '9600', echoTx: false, encoding: 'gbk' });
    expect(s.hexDisplay).toBe(false);
    expect(s.frameTimeout).toBe('100');
    expect(s.baudRateSelect).toBe('9600');
    expect(s.echoTx).toBe(false);
    expect(s.encoding).toBe('gbk');
  });
});
