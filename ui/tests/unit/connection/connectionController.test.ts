import { describe, expect, it } from 'vitest';
import { ConnectionController, type OpenParams } from '../../../src/connection/connectionController';
import { configSignature, serialConfig } from '../../../src/connection/address';
import { InterfaceError } from '../../../src/bridge/errors';

function fixture() {
  const line = { dataBits: '8', stopBits: '1', parity: 'none', flowControl: 'none' };
  const state = { address: '/dev/ttyUSB0', baud: 115200 as number | null, flow: 'none', isNet: false };
  const calls: string[] = [];
  const lines: string[] = [];
  const toasts: string[] = [];
  const handlers: Record<string, ((...a: never[]) => void)[]> = { data: [], overrun: [], error: [], close: [], reconnecting: [], reconnected: [] };
  const reconnecting: boolean[] = [];
  let failOpen: unknown = null;
  const sub = (kind: string) => (h: (...a: never[]) => void) => {
    handlers[kind].push(h);
    return () => (handlers[kind] = handlers[kind].filter((x) => x !== h));
  };
  const params = (): OpenParams => {
    const s = { ...line, flowControl: state.flow };
    return {
      address: state.address,
      isNet: state.isNet,
      baud: state.baud,
      config: state.baud ? serialConfig(state.baud, s) : null,
      signature: configSignature(state.address, state.baud, s),
      deviceName: 'CH340',
    };
  };
  const c = new ConnectionController({
    bridge: {
      open: async (path, cfg) => {
        calls.push(`open ${path} ${cfg.baudRate}`);
        if (failOpen) throw failOpen;
      },
      close: async () => void calls.push('close'),
      autoStop: async () => void calls.push('autoStop'),
      set: async (l) => void calls.push(`set ${JSON.stringify(l)}`),
      get: async () => ({ cts: true, dsr: false, ri: null, dcd: null }),
      onData: sub('data') as never,
      onOverrun: sub('overrun') as never,
      onError: sub('error') as never,
      onClose: sub('close') as never,
      onReconnecting: sub('reconnecting') as never,
      onReconnected: sub('reconnected') as never,
    },
    params,
    flushFramingAtOpen: () => calls.push('flushOpen'),
    flushFramingAtClose: () => calls.push('flushClose'),
    handleReceiveItem: () => calls.push('data'),
    handleOverrun: (n) => calls.push(`overrun ${n}`),
    setConnectedUi: (open) => calls.push(open ? 'ui:open' : 'ui:closed'),
    setReconnecting: (on) => reconnecting.push(on),
    writeSystemLine: (t) => lines.push(t),
    toast: (t) => toasts.push(t),
    showModemLines: () => undefined,
    pollingWanted: () => false,
    text: (key, ...args) => `${key}${args.length ? `(${args.join(',')})` : ''}`,
    setInterval: () => 1,
    clearInterval: () => undefined,
  });
  return { c, state, calls, lines, toasts, handlers, reconnecting, failWith: (e: unknown) => (failOpen = e) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe('connection open/close chain', () => {
  it('opens with listeners in place, writes the opened line, and sets DTR and RTS', async () => {
    const { c, calls, lines, handlers } = fixture();
    await c.toggleConnection();
    expect(calls).toEqual(['flushOpen', 'open /dev/ttyUSB0 115200', 'ui:open', 'set {"dtr":false}', 'set {"rts":false}']);
    expect(handlers.data).toHaveLength(1);
    expect(lines).toEqual(['sys.portOpened: /dev/ttyUSB0 (CH340) @ 115200\n']);
  });

  it('changing the baud rate while open closes and reopens with the new rate', async () => {
    const { c, state, lines } = fixture();
    await c.openConnection();
    state.baud = 9600;
    c.parametersChanged();
    c.parametersChanged(); // a second change during the reopen starts nothing new
    await settle();
    await c.openConnection().catch(() => undefined); // wait for the chain
    expect(lines.slice(0, 3)).toEqual(['sys.portOpened: /dev/ttyUSB0 (CH340) @ 115200\n', 'sys.portClosed\n', 'sys.portOpened: /dev/ttyUSB0 (CH340) @ 9600\n']);
  });

  it('after a reopen data flows, a further change reopens again and the button closes', async () => {
    const f = fixture();
    await f.c.openConnection();
    for (const baud of [9600, 57600]) {
      f.state.baud = baud;
      await f.c.parametersChanged();
      expect(f.c.closing).toBe(false);
    }
    expect(f.lines).toEqual([
      'sys.portOpened: /dev/ttyUSB0 (CH340) @ 115200\n',
      'sys.portClosed\n',
      'sys.portOpened: /dev/ttyUSB0 (CH340) @ 9600\n',
      'sys.portClosed\n',
      'sys.portOpened: /dev/ttyUSB0 (CH340) @ 57600\n',
    ]);
    f.calls.length = 0;
    (f.handlers.data[0] as (b: Uint8Array, i: object) => void)(new Uint8Array(1), {});
    expect(f.calls).toEqual(['data']);
    await f.c.toggleConnection();
    expect(f.c.isOpen).toBe(false);
    expect(f.lines.at(-1)).toBe('sys.portClosed\n');
  });

  it.each([
    [{ address: '', isNet: true }, 'serial.netAddrEmpty'],
    [{ address: '', isNet: false }, 'serial.noCom'],
    [{ baud: null }, 'toast.baudInvalid'],
  ])('refuses %j with %s', async (over, toast) => {
    const f = fixture();
    Object.assign(f.state, over);
    expect(await f.c.openConnection()).toBe(false);
    expect(f.toasts).toEqual([toast]);
    expect(f.calls).toEqual([]);
  });

  it('a failed open shows the matching toast and retires the subscriptions', async () => {
    const f = fixture();
    f.failWith({ message: '串口被占用: x', code: 'error.serial.busy' });
    expect(await f.c.openConnection()).toBe(false);
    expect(f.toasts).toEqual(['toast.openBusy(/dev/ttyUSB0)']);
    expect(f.handlers.data).toHaveLength(0);
    expect(f.c.isOpen).toBe(false);
  });

  it('a close event from the core ends the connection without a system line', async () => {
    const f = fixture();
    await f.c.openConnection();
    f.handlers.close[0]();
    expect(f.c.isOpen).toBe(false);
    expect(f.calls.at(-1)).toBe('ui:closed');
    expect(f.lines).toHaveLength(1);
  });

  it('an overrun count is handled while the connection is live, and ignored once it was closed', async () => {
    const f = fixture();
    await f.c.openConnection();
    const overrun = f.handlers.overrun[0] as (n: number) => void;
    overrun(1000);
    expect(f.calls.at(-1)).toBe('overrun 1000');
    await f.c.closeConnection();
    overrun(5);
    expect(f.calls).not.toContain('overrun 5');
    expect(f.handlers.overrun).toHaveLength(0);
  });

  it("a permission failure shows the core's advice under the toast", async () => {
    const f = fixture();
    const advice = 'Permission denied: /dev/ttyUSB0 belongs to the group "dialout"; add your user to it';
    f.failWith(new InterfaceError(`串口访问权限不足: ${advice}`, 'error.serial.permission', advice));
    expect(await f.c.openConnection()).toBe(false);
    expect(f.toasts).toEqual([`toast.openPermission(/dev/ttyUSB0)\n${advice}`]);
  });

  it.each([
    ['/dev/ttyUSB0', 'toast.portError(device closed)'],
    ['TCP-C:127.0.0.1:8080', 'toast.linkError.tcp(device closed)'],
    ['UDP:8081', 'toast.linkError.udp(device closed)'],
    ['BLE:sensor', 'toast.linkError.ble(device closed)'],
  ])('an error on %s names the kind of link once', async (address, toast) => {
    const f = fixture();
    f.state.address = address;
    await f.c.openConnection();
    (f.handlers.error[0] as (e: object) => void)(new InterfaceError('串口通信失败: device closed', 'error.serial.io', 'device closed'));
    expect(f.toasts).toEqual([toast]);
  });

  it('an error event toasts and writes the error line', async () => {
    const f = fixture();
    await f.c.openConnection();
    (f.handlers.error[0] as (e: object) => void)({ message: 'gone' });
    expect(f.toasts).toEqual(['toast.portError(gone)']);
    expect(f.lines.at(-1)).toBe('sys.error gone\n');
  });

  it('RTS cannot be toggled while RTS/CTS is in force; DTR can', async () => {
    const f = fixture();
    f.state.flow = 'rtscts';
    await f.c.openConnection();
    expect(f.calls).not.toContain('set {"rts":false}');
    expect(f.c.toggleRts()).toBe(false);
    f.c.toggleDtr();
    await settle();
    expect(f.calls.at(-1)).toBe('set {"dtr":true}');
  });

  it('closing stops auto-send first, flushes framing and writes the closed line', async () => {
    const f = fixture();
    await f.c.openConnection();
    f.calls.length = 0;
    await f.c.toggleConnection();
    expect(f.calls).toEqual(['autoStop', 'close', 'flushClose', 'ui:closed']);
    expect(f.lines.at(-1)).toBe('sys.portClosed\n');
    expect(f.c.closing).toBe(false);
  });
});

describe('reconnect tries', () => {
  const fire = (handlers: Record<string, ((...a: never[]) => void)[]>, kind: string, ...args: unknown[]) => {
    for (const h of [...handlers[kind]]) (h as (...a: unknown[]) => void)(...args);
  };

  it('writes a system line per try and on success; the connection stays open and the lines are set again', async () => {
    const { c, calls, lines, handlers, reconnecting } = fixture();
    await c.openConnection();
    calls.length = 0;
    fire(handlers, 'error', { code: 'error.serial.io', message: 'device disconnected' });
    fire(handlers, 'reconnecting', { attempt: 1, delayMs: 250 });
    fire(handlers, 'reconnecting', { attempt: 2, delayMs: 500 });
    expect(c.isOpen).toBe(true);
    fire(handlers, 'reconnected', { path: '/dev/ttyUSB0' });
    expect(lines.slice(1)).toEqual([
      'sys.error device disconnected\n',
      'sys.reconnecting(1,250)\n',
      'sys.reconnecting(2,500)\n',
      'sys.reconnected(/dev/ttyUSB0)\n',
    ]);
    expect(reconnecting).toEqual([true, true, false]);
    expect(calls).toEqual(['set {"dtr":false}', 'set {"rts":false}']);
  });

  it('a close during the tries ends them and drops the listeners', async () => {
    const { c, calls, handlers, reconnecting } = fixture();
    await c.openConnection();
    fire(handlers, 'reconnecting', { attempt: 1, delayMs: 250 });
    await c.toggleConnection();
    expect(calls).toContain('close');
    expect(c.isOpen).toBe(false);
    expect(reconnecting.at(-1)).toBe(false);
    expect(handlers.reconnecting).toHaveLength(0);
  });

  it('the core giving up (serial:close) ends the tries and the connection', async () => {
    const { c, calls, handlers, reconnecting } = fixture();
    await c.openConnection();
    fire(handlers, 'reconnecting', { attempt: 1, delayMs: 250 });
    fire(handlers, 'close', null);
    expect(c.isOpen).toBe(false);
    expect(reconnecting).toEqual([true, false]);
    expect(calls.at(-1)).toBe('ui:closed');
  });

  it('data and overrun counts that arrive after the core closed the link are still taken, until the next open', async () => {
    const { c, calls, handlers } = fixture();
    await c.openConnection();
    calls.length = 0;
    // The host sends the error and the close ahead of data a slow page has not taken yet.
    fire(handlers, 'error', { message: 'gone' });
    fire(handlers, 'close', null);
    fire(handlers, 'data', new Uint8Array([1]), { frameId: 1 });
    fire(handlers, 'overrun', 7);
    fire(handlers, 'data', new Uint8Array([2]), { frameId: 2 });
    expect(calls).toEqual(['ui:closed', 'data', 'overrun 7', 'data']);
    expect(handlers.error).toHaveLength(0);

    // The next open replaces them: one data listener, the new connection's.
    await c.openConnection();
    expect(handlers.data).toHaveLength(1);
    expect(handlers.overrun).toHaveLength(1);
  });

  it("a close of the page's own stops data at once", async () => {
    const { c, calls, handlers } = fixture();
    await c.openConnection();
    const closing = c.closeConnection();
    fire(handlers, 'data', new Uint8Array([1]), { frameId: 1 });
    await closing;
    fire(handlers, 'data', new Uint8Array([2]), { frameId: 2 });
    expect(calls).not.toContain('data');
    expect(handlers.data).toHaveLength(0);
  });
});
