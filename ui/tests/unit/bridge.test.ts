import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { CoreBridge } from '../../src/bridge/coreBridge';
import { InterfaceError, linkKindOf, toInterfaceError } from '../../src/bridge/errors';
import { initLocale, setLocale } from '../../src/i18n/locale';
import { deferred, FakeIpc, settle } from './fakeIpc';

const config = { baudRate: 115200, dataBits: 8, stopBits: 1, parity: 'none' as const, rtscts: false, xonxoff: false };

function memory(lang: string | null) {
  return { getItem: () => lang, setItem: () => undefined };
}

beforeEach(() => initLocale(memory('zh')));
afterEach(() => setLocale('zh', memory(null)));

describe('error mapping', () => {
  test.each([
    ['zh', { code: 'error.serial.missing', params: { detail: '' } }, '串口设备不存在或已断开'],
    ['en', { code: 'error.serial.missing', params: { detail: '' } }, 'Serial device was not found or disconnected'],
    ['zh', { code: 'error.serial.busy', params: { detail: 'held by pid 42' } }, '串口被占用: held by pid 42'],
    ['en', { code: 'error.serial.busy', params: { detail: 'held by pid 42' } }, 'Serial port is busy: held by pid 42'],
    ['en', { code: 'error.made.up', params: { detail: 'x' } }, 'error.made.up: x'],
    ['en', 'Command nope not found', 'Command nope not found'],
    ['en', new Error('socket closed'), 'socket closed'],
  ])('%s: %j', (lang, raw, message) => {
    setLocale(lang, memory(null));
    const err = toInterfaceError(raw);
    expect(err.message).toBe(message);
    if (typeof raw === 'object' && raw && 'code' in raw) expect(err.code).toBe(raw.code);
  });

  test.each([
    ['/dev/ttyUSB0', 'error.serial.io', '串口通信失败: reset'],
    ['TCP-S:0.0.0.0:8080', 'error.serial.io', 'TCP 通信失败: reset'],
    ['tcp-c:127.0.0.1:80', 'error.serial.io', 'TCP 通信失败: reset'],
    ['UDP:8081>127.0.0.1:9000', 'error.serial.io', 'UDP 通信失败: reset'],
    ['BLE:sensor', 'error.serial.io', '蓝牙通信失败: reset'],
    ['UDP:8081', 'error.serial.closed', '连接未打开: reset'],
    ['TCP-C:h:1', 'error.net.open', '网络连接失败: reset'],
  ])('a failure on %s (%s) is named for the link: %s', (address, code, message) => {
    setLocale('zh', memory(null));
    const err = toInterfaceError({ code, params: { detail: 'reset' } }, linkKindOf(address));
    expect(err).toMatchObject({ message, code, detail: 'reset' });
  });

  test('link failures after a network open are named for it, in events and in command replies', async () => {
    setLocale('en', memory(null));
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const errors: string[] = [];
    bridge.serial.onError((e) => errors.push(e.message));
    ipc.answers.set('serial_write', () => {
      throw { code: 'error.serial.io', params: { detail: 'no TCP client connected' } };
    });
    await bridge.serial.open('TCP-S:0.0.0.0:8080', { baudRate: 1, dataBits: 8, stopBits: 1, parity: 'none', rtscts: false, xonxoff: false });
    await expect(bridge.serial.write([1])).rejects.toMatchObject({ message: 'TCP communication failed: no TCP client connected' });
    ipc.emit('serial:error', { code: 'error.serial.io', params: { detail: 'Connection reset by peer' } });
    expect(errors).toEqual(['TCP communication failed: Connection reset by peer']);
  });

  test('an interface error passes unchanged, and command failures reach callers mapped', async () => {
    const original = new InterfaceError('already mapped', 'error.serial.io');
    expect(toInterfaceError(original)).toBe(original);

    const ipc = new FakeIpc();
    ipc.answers.set('serial_list', () => {
      throw { code: 'error.task', params: { detail: 'worker died' } };
    });
    await expect(new CoreBridge(ipc).serial.list()).rejects.toMatchObject({
      message: '后台任务失败: worker died',
      code: 'error.task',
    });
  });
});

describe('operation queue and generations', () => {
  test('a write overtaken by a close fails and never reaches the core', async () => {
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const write = bridge.serial.write([1, 2, 3]);
    const close = bridge.serial.close();
    await expect(write).rejects.toMatchObject({ message: '串口未连接', code: 'error.serial.closed' });
    await close;
    expect(ipc.commands()).toEqual(['serial_close']);
  });

  test('a write sends a copy of its bytes taken at call time', async () => {
    const ipc = new FakeIpc();
    const bytes = new Uint8Array([0xaa, 0x55]);
    const write = new CoreBridge(ipc).serial.write(bytes);
    bytes[0] = 0;
    await write;
    expect(ipc.calls).toEqual([{ cmd: 'serial_write', args: { data: [0xaa, 0x55] } }]);
  });

  test('an auto-send start overtaken by a stop fails; the core sees only the stop', async () => {
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const start = bridge.serial.autoStart([0x31], 100, 7);
    const stop = bridge.serial.autoStop();
    await expect(start).rejects.toMatchObject({ message: '串口未连接' });
    await stop;
    expect(ipc.commands()).toEqual(['serial_auto_stop']);
  });

  test('a stop waits for a start already sent, and stops run in call order', async () => {
    const ipc = new FakeIpc();
    const startAnswer = deferred();
    const firstStop = deferred();
    ipc.answers.set('serial_auto_start', () => startAnswer.promise);
    let stops = 0;
    ipc.answers.set('serial_auto_stop', () => (++stops === 1 ? firstStop.promise : null));
    const bridge = new CoreBridge(ipc);

    const start = bridge.serial.autoStart([1], 10, 1);
    await settle();
    expect(ipc.commands()).toEqual(['serial_auto_start']);

    const stop1 = bridge.serial.autoStop();
    const stop2 = bridge.serial.autoStop();
    await settle();
    expect(ipc.commands()).toEqual(['serial_auto_start']);

    startAnswer.reject({ code: 'error.serial.io', params: { detail: 'gone' } });
    await expect(start).rejects.toMatchObject({ code: 'error.serial.io' });
    await settle();
    expect(ipc.commands()).toEqual(['serial_auto_start', 'serial_auto_stop']);

    firstStop.reject({ code: 'error.task', params: { detail: 'boom' } });
    await expect(stop1).rejects.toMatchObject({ code: 'error.task' });
    await stop2;
    expect(ipc.commands()).toEqual(['serial_auto_start', 'serial_auto_stop', 'serial_auto_stop']);
  });

  test('steps run one after another and a failed step does not block the next', async () => {
    const ipc = new FakeIpc();
    const openAnswer = deferred();
    ipc.answers.set('serial_open', () => openAnswer.promise);
    ipc.answers.set('serial_set', () => {
      throw { code: 'error.serial.closed', params: { detail: '' } };
    });
    const bridge = new CoreBridge(ipc);

    const open = bridge.serial.open('/dev/ttyUSB0', config);
    const set = bridge.serial.set({ dtr: true });
    const write = bridge.serial.write([9]);
    await settle();
    expect(ipc.commands()).toEqual(['serial_open']);

    openAnswer.resolve(null);
    await open;
    await expect(set).rejects.toBeInstanceOf(InterfaceError);
    await write;
    expect(ipc.calls.map((c) => [c.cmd, c.args])).toEqual([
      ['serial_open', { path: '/dev/ttyUSB0', config }],
      ['serial_set', { dtr: true }],
      ['serial_write', { data: [9] }],
    ]);
  });
});

describe('open ordering', () => {
  test('open waits for listener registrations and the last framing request', async () => {
    const ipc = new FakeIpc();
    const gate = deferred();
    const framing = deferred();
    ipc.listenGate = gate.promise;
    ipc.answers.set('serial_configure_framing', () => framing.promise);
    const bridge = new CoreBridge(ipc);

    bridge.serial.onData(() => undefined);
    bridge.serial.configureFraming(100, { kind: 'timeout' }, 3);
    const open = bridge.serial.open('TCP-C:127.0.0.1:8080', config);
    await settle();
    expect(ipc.commands()).toEqual(['serial_configure_framing']);

    gate.resolve(undefined);
    await settle();
    expect(ipc.commands()).toEqual(['serial_configure_framing']);

    framing.resolve(null);
    await open;
    expect(ipc.commands()).toEqual(['serial_configure_framing', 'serial_open']);
    expect(ipc.calls[0]!.args).toEqual({ timeoutMs: 100, rule: { kind: 'timeout' }, generation: 3 });
  });

  test('a failed framing request makes the next open fail with its error', async () => {
    const ipc = new FakeIpc();
    ipc.answers.set('serial_configure_framing', () => {
      throw { code: 'error.serial.framing', params: { detail: '0' } };
    });
    const bridge = new CoreBridge(ipc);
    bridge.serial.configureFraming(0, { kind: 'timeout' }, 1);
    await expect(bridge.serial.open('/dev/ttyACM0', config)).rejects.toMatchObject({
      code: 'error.serial.framing',
      message: '断帧间隔必须为 1～60000 毫秒: 0',
    });
    expect(ipc.commands()).not.toContain('serial_open');
  });
});

describe('event subscriptions', () => {
  test('each item of serial:data reaches the handler in order, with its bytes', async () => {
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const seen: [number[], number][] = [];
    bridge.serial.onData((bytes, item) => seen.push([Array.from(bytes), item.frameId]));
    await settle();
    ipc.emit('serial:data', [
      { data: [1], frameId: 1, frameEnd: true, frames: [1], generation: 0, idle: false },
      { data: [2, 3], frameId: 2, frameEnd: false, frames: [], generation: 0, idle: false },
      { data: [4], frameId: 2, frameEnd: true, frames: [], generation: 0, idle: true },
    ]);
    expect(seen).toEqual([
      [[1], 1],
      [[2, 3], 2],
      [[4], 2],
    ]);
  });

  test('serial:overrun hands its byte count on; malformed counts are ignored', async () => {
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const seen: number[] = [];
    bridge.serial.onOverrun((bytes) => seen.push(bytes));
    await settle();
    for (const payload of [{ bytes: 1048576 }, null, { bytes: -1 }, { bytes: 'x' }, { bytes: 0 }, { bytes: 7 }]) ipc.emit('serial:overrun', payload);
    expect(seen).toEqual([1048576, 7]);
  });

  test('a cancelled subscription gets nothing, even when cancelled before it was registered', async () => {
    const ipc = new FakeIpc();
    const gate = deferred();
    ipc.listenGate = gate.promise;
    const bridge = new CoreBridge(ipc);
    const got: unknown[] = [];
    const early = bridge.serial.onClose((p) => got.push(['early', p]));
    early();
    gate.resolve(undefined);
    await settle();
    expect(ipc.listenerCount('serial:close')).toBe(0);

    ipc.listenGate = null;
    const late = bridge.serial.onClose((p) => got.push(['late', p]));
    await settle();
    ipc.emit('serial:close', null);
    late();
    ipc.emit('serial:close', null);
    expect(got).toEqual([['late', null]]);
  });

  test('serial:error and the error of serial:auto are mapped', async () => {
    const ipc = new FakeIpc();
    const bridge = new CoreBridge(ipc);
    const errors: string[] = [];
    const autos: unknown[] = [];
    bridge.serial.onError((e) => errors.push(e.message));
    bridge.serial.onAuto((e) => autos.push({ ...e, error: e.error?.message ?? null }));
    await settle();
    ipc.emit('serial:error', { code: 'error.serial.io', params: { detail: 'device closed' } });
    ipc.emit('serial:auto', { id: 3, sends: 2, bytes: 8, at: 1000, stopped: true, error: { code: 'error.serial.io', params: { detail: '' } } });
    ipc.emit('serial:auto', { id: 3, sends: 1, bytes: 4, at: 1001, stopped: false, error: null });
    expect(errors).toEqual(['串口通信失败: device closed']);
    expect(autos).toEqual([
      { id: 3, sends: 2, bytes: 8, at: 1000, stopped: true, error: '串口通信失败' },
      { id: 3, sends: 1, bytes: 4, at: 1001, stopped: false, error: null },
    ]);
  });
});

describe('outside a host', () => {
  test('members answer from their stubs', async () => {
    const ipc = new FakeIpc(false);
    const bridge = new CoreBridge(ipc);
    expect(await bridge.serial.get()).toEqual({ cts: null, dsr: null, ri: null, dcd: null });
    expect(await bridge.serial.list()).toEqual([]);
    expect(await bridge.serial.bleScan(4000)).toEqual([]);
    await expect(bridge.serial.open('/dev/ttyUSB0', config)).rejects.toBeInstanceOf(InterfaceError);
    await expect(bridge.serial.write([1])).rejects.toBeInstanceOf(InterfaceError);
    await expect(bridge.serial.close()).resolves.toBeUndefined();
    await bridge.wave.protocol('json');
    await bridge.wave.pause(true);
    expect(await bridge.wave.summary()).toEqual({
      generation: 0,
      revision: 0,
      protocol: 'json',
      detected: null,
      paused: true,
      channels: [],
    });
    expect(await bridge.wave.view(0, 10, 100, 5)).toEqual({ generation: 0, revision: 0, request: 5, traces: [], min: null, max: null });
    expect(await bridge.appVersion()).toBe('1.6.1');
    expect(await bridge.distribution()).toBe('development');
    expect(await bridge.dialog.saveBlob([1], 'x.bin')).toBe(false);
    expect(bridge.serial.onData(() => undefined)).toBeTypeOf('function');
    expect(ipc.calls).toEqual([]);
  });
});

describe('forwarded members', () => {
  test('failures of theme change, ready and log are swallowed', async () => {
    const ipc = new FakeIpc();
    for (const cmd of ['theme_change', 'app_ready', 'diag_log']) {
      ipc.answers.set(cmd, () => {
        throw 'refused';
      });
    }
    const bridge = new CoreBridge(ipc);
    await expect(bridge.theme.change('dark', '#1c1c1e', '#e5e5e7')).resolves.toBeUndefined();
    await expect(bridge.app.ready()).resolves.toBeUndefined();
    await expect(bridge.log('info', 'hello')).resolves.toBeUndefined();
    expect(ipc.calls[0]).toEqual({ cmd: 'theme_change', args: { name: 'dark', bg: '#1c1c1e', fg: '#e5e5e7' } });
  });

  test('openRelease accepts only the release page and addresses below it', async () => {
    const ipc = new FakeIpc(true, true);
    const bridge = new CoreBridge(ipc);
    const { RELEASE_PAGE } = await import('../../src/bridge/update');
    await bridge.openRelease(`${RELEASE_PAGE}/tag/v1.7.0`);
    await expect(bridge.openRelease(`${RELEASE_PAGE}.evil.example/x`)).rejects.toThrow('Invalid release URL');
    await expect(bridge.openRelease('https://example.com/')).rejects.toThrow('Invalid release URL');
    expect(ipc.calls).toEqual([{ cmd: 'open_url', args: { url: `${RELEASE_PAGE}/tag/v1.7.0` } }]);
  });

  test('an update is checked, installed with progress, then the program restarts', async () => {
    const ipc = new FakeIpc();
    const { RELEASE_PAGE } = await import('../../src/bridge/update');
    ipc.answers.set('updater_configured', () => true);
    ipc.answers.set('update_check', () => ({ version: '1.7.0', notes: 'n', date: 'd', url: 'ignored' }));
    ipc.answers.set('update_install', () => {
      ipc.emit('update:progress', { done: 0, total: 10 });
      ipc.emit('update:progress', { done: 10, total: null });
      return null;
    });
    const bridge = new CoreBridge(ipc);
    expect(await bridge.updateCheck()).toEqual({ version: '1.7.0', url: `${RELEASE_PAGE}/tag/v1.7.0` });
    const seen: unknown[] = [];
    await bridge.updateInstall(
      (p) => seen.push(p),
      () => seen.push(`installed after ${ipc.commands().at(-1)}`),
    );
    expect(seen).toEqual([{ done: 0, total: 10 }, { done: 10, total: null }, 'installed after update_install']);
    expect(ipc.commands()).toEqual(['updater_configured', 'update_check', 'update_install', 'app_restart']);
    expect(ipc.listenerCount('update:progress')).toBe(0);
  });

  test('updateCheck without a host or a configured updater fails with the unconfigured text', async () => {
    await expect(new CoreBridge(new FakeIpc(false)).updateCheck()).rejects.toThrow('当前版本未配置更新签名');
    const ipc = new FakeIpc();
    ipc.answers.set('updater_configured', () => false);
    await expect(new CoreBridge(ipc).updateCheck()).rejects.toThrow('当前版本未配置更新签名');
    await expect(new CoreBridge(ipc).updateInstall(() => undefined)).rejects.toThrow('更新失败，请重试');
  });
});
