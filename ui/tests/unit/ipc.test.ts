import { afterEach, describe, expect, it, vi } from 'vitest';
import { StubAdapter, WebSocketAdapter, dispatchEvent, listen, setAdapter, invoke } from '../../src/bridge/ipc';

/** A WebSocket that records what the page sends and lets the test deliver messages. */
class FakeSocket {
  static readonly OPEN = 1;
  static last: FakeSocket | null = null;
  readyState = FakeSocket.OPEN;
  sent: string[] = [];
  onopen: (() => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onerror: (() => void) | null = null;
  onclose: (() => void) | null = null;
  constructor(readonly url: string) {
    FakeSocket.last = this;
    queueMicrotask(() => this.onopen?.());
  }
  send(text: string): void {
    this.sent.push(text);
  }
  deliver(message: unknown): void {
    this.onmessage?.({ data: JSON.stringify(message) });
  }
}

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

describe('websocket adapter', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('acknowledges a data message after its listeners ran, and only messages that carry a seq', async () => {
    vi.stubGlobal('WebSocket', FakeSocket);
    new WebSocketAdapter('ws://127.0.0.1:1/ipc');
    await Promise.resolve();
    const socket = FakeSocket.last!;
    const sentWhenHandled: number[] = [];
    const offData = await listen('serial:data', () => sentWhenHandled.push(socket.sent.length));
    const offFailing = await listen('serial:data', () => {
      throw new Error('a failing listener does not hold the acknowledgement back');
    });
    const overruns: unknown[] = [];
    const offOverrun = await listen('serial:overrun', (p) => overruns.push(p));

    socket.deliver({ event: 'serial:data', payload: [], seq: 1 });
    socket.deliver({ event: 'serial:overrun', payload: { bytes: 42 } });
    socket.deliver({ event: 'serial:data', payload: [], seq: 2 });
    socket.deliver({ event: 'wave:changed', payload: null });
    expect(sentWhenHandled).toEqual([0, 1]);
    expect(overruns).toEqual([{ bytes: 42 }]);
    expect(socket.sent).toEqual(['{"ack":1}', '{"ack":2}']);

    // A closed socket takes no acknowledgement (the host starts over with a new connection).
    socket.readyState = 3;
    socket.deliver({ event: 'serial:data', payload: [], seq: 3 });
    expect(socket.sent).toHaveLength(2);
    offData();
    offFailing();
    offOverrun();
  });
});
