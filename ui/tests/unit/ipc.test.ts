import { describe, expect, it } from 'vitest';
import { StubAdapter, dispatchEvent, listen, setAdapter, invoke } from '../../src/bridge/ipc';

describe('ipc', () => {
  it('stub adapter answers registered commands and rejects unknown ones', async () => {
    const stub = new StubAdapter();
    stub.register('platform_info', () => ({ isWin: false, isMac: false, version: '1.6.1' }));
    setAdapter(stub);
    await expect(invoke('platform_info')).resolves.toEqual({ isWin: false, isMac: false, version: '1.6.1' });
    await expect(invoke('serial_open', { path: 'x' })).rejects.toBe('Command serial_open not found');
  });

  it('delivers events in order until the listener is cancelled', async () => {
    const seen: unknown[] = [];
    const unlisten = await listen('serial:close', (p) => seen.push(p));
    const failing = await listen('serial:close', () => {
      throw new Error('listener failure');
    });
    dispatchEvent('serial:close', 1);
    dispatchEvent('serial:close', 2);
    unlisten();
    dispatchEvent('serial:close', 3);
    failing();
    expect(seen).toEqual([1, 2]);
  });
});
