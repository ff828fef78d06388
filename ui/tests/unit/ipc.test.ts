import { afterEach, describe, expect, it, vi } from 'vitest';
import { EventListeners, PageIpc, StubAdapter, WebSocketAdapter } from '../../src/bridge/ipc';
import { decodeDataMessage } from '../../src/bridge/dataWire';

/** A compact-form data message as the serve host writes it: header length, header, bytes. */
function compactMessage(items: { data: number[]; [key: string]: unknown }[], seq: number, extra: number[] = []): ArrayBuffer {
  const header = new TextEncoder().encode(
    JSON.stringify({ event: 'serial:data', payload: items.map(({ data, ...rest }) => ({ size: data.length, ...rest })), seq }),
  );
  const bytes = [...items.flatMap((i) => i.data), ...extra];
  const out = new Uint8Array(4 + header.length + bytes.length);
  new DataView(out.buffer).setUint32(0, header.length, true);
  out.set(header, 4);
  out.set(bytes, 4 + header.length);
  return out.buffer;
}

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
    const ipc = new PageIpc(() => stub);
    await expect(ipc.invoke('platform_info')).resolves.toEqual({ isWin: false, isMac: false, version: '1.6.1' });
    await expect(ipc.invoke('serial_open', { path: 'x' })).rejects.toBe('Command serial_open not found');
  });

  it('delivers events in order until the listener is cancelled', async () => {
    const listeners = new EventListeners();
    const seen: unknown[] = [];
    const record = (p: unknown) => seen.push(p);
    const unlisten = listeners.add('serial:close', record);
    const twice = listeners.add('serial:close', record);
    listeners.add('serial:close', () => {
      throw new Error('listener failure');
    });
    listeners.dispatch('serial:close', 1);
    twice();
    listeners.dispatch('serial:close', 2);
    unlisten();
    listeners.dispatch('serial:close', 3);
    expect(seen).toEqual([1, 1, 2]);
  });

  it("each page's IPC delivers the host's events to its own listeners only", async () => {
    const dispatchers: ((event: string, payload: unknown) => void)[] = [];
    const pages = [0, 1].map(
      () =>
        new PageIpc((dispatch) => {
          dispatchers.push(dispatch);
          return new StubAdapter();
        }),
    );
    const seen: [number, unknown][] = [];
    await pages[0].listen('wave:changed', (p) => seen.push([0, p]));
    await pages[1].listen('wave:changed', (p) => seen.push([1, p]));
    dispatchers[1]('wave:changed', 'b');
    dispatchers[0]('wave:changed', 'a');
    expect(seen).toEqual([
      [1, 'b'],
      [0, 'a'],
    ]);
  });
});

describe('websocket adapter', () => {
  afterEach(() => vi.unstubAllGlobals());

  it('acknowledges a data message after its listeners ran, and only messages that carry a seq', async () => {
    vi.stubGlobal('WebSocket', FakeSocket);
    const ipc = new PageIpc((dispatch) => new WebSocketAdapter('ws://127.0.0.1:1/ipc', dispatch));
    await Promise.resolve();
    const socket = FakeSocket.last!;
    const sentWhenHandled: number[] = [];
    const offData = await ipc.listen('serial:data', () => sentWhenHandled.push(socket.sent.length));
    const offFailing = await ipc.listen('serial:data', () => {
      throw new Error('a failing listener does not hold the acknowledgement back');
    });
    const overruns: unknown[] = [];
    const offOverrun = await ipc.listen('serial:overrun', (p) => overruns.push(p));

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

  it('decodes compact binary data messages into the items of the default form and acknowledges them', async () => {
    vi.stubGlobal('WebSocket', FakeSocket);
    const ipc = new PageIpc((dispatch) => new WebSocketAdapter('ws://127.0.0.1:1/ipc?data=compact', dispatch));
    await Promise.resolve();
    const socket = FakeSocket.last!;
    const seen: { data: number[]; frameId: unknown; frames: unknown; frameEnd: unknown }[] = [];
    const off = await ipc.listen('serial:data', (payload) => {
      for (const item of payload as { data: Uint8Array; frameId: number; frames: number[]; frameEnd: boolean }[]) {
        expect(item.data).toBeInstanceOf(Uint8Array);
        seen.push({ data: [...item.data], frameId: item.frameId, frames: item.frames, frameEnd: item.frameEnd });
      }
    });
    const every = Array.from({ length: 256 }, (_, i) => i);
    const items = [
      { data: every, frameId: 1, frameEnd: false, frames: [200, 56], generation: 0, idle: false },
      { data: [], frameId: 2, frameEnd: true, frames: [], generation: 0, idle: true },
      { data: [255, 0], frameId: 3, frameEnd: false, frames: [], generation: 1, idle: false },
    ];
    socket.onmessage?.({ data: compactMessage(items, 1) });
    socket.onmessage?.({ data: compactMessage([], 2) });
    expect(seen).toEqual(items.map(({ data, frameId, frames, frameEnd }) => ({ data, frameId, frames, frameEnd })));
    expect(socket.sent).toEqual(['{"ack":1}', '{"ack":2}']);
    off();
  });

  it('refuses malformed compact messages without delivering them, and still acknowledges a readable seq', async () => {
    const good = compactMessage([{ data: [1, 2, 3], frameId: 1 }], 5);
    const cases: [string, ArrayBuffer, number | null][] = [
      ['shorter than the length field', new Uint8Array([1, 0]).buffer, null],
      ['header past the end', new Uint8Array([255, 0, 0, 0, 123]).buffer, null],
      ['bytes missing', good.slice(0, good.byteLength - 1), 5],
      ['bytes beyond the items', compactMessage([{ data: [1, 2, 3], frameId: 1 }], 6, [9]), 6],
      [
        'header not JSON',
        (() => {
          const b = new Uint8Array(good.slice(0));
          b[4] = 0x7b + 1;
          return b.buffer;
        })(),
        null,
      ],
    ];
    for (const [name, buffer, seq] of cases) {
      const msg = decodeDataMessage(buffer);
      expect(msg.error, name).toBeTruthy();
      expect(msg.payload, name).toEqual([]);
      expect(msg.seq, name).toBe(seq);
    }
    expect(decodeDataMessage(good).error).toBeUndefined();
  });
});
