import { describe, expect, it } from 'vitest';
import { PortPoller } from '../../../src/connection/portPoller';
import { BleScanner, type BleScanState } from '../../../src/connection/bleScanner';
import { placeMenu, stepActive } from '../../../src/connection/portMenu';
import { InterfaceError } from '../../../src/bridge/errors';
import type { PortRecord } from '../../../src/bridge/types';

const port = (path: string) => ({ path }) as PortRecord;

describe('port poller', () => {
  function fixture() {
    const f = {
      open: false,
      signature: '',
      lists: [] as PortRecord[][],
      rebuilt: [] as string[][],
      fail: false,
      timers: [] as number[],
    };
    const poller = new PortPoller({
      list: async () => {
        if (f.fail) throw new Error('gone');
        return f.lists.shift() ?? [];
      },
      isOpen: () => f.open,
      lastSignature: () => f.signature,
      rebuild: (list) => {
        f.rebuilt.push(list.map((p) => p.path));
        f.signature = list.map((p) => p.path).join('|');
      },
      setInterval: (_fn, ms) => f.timers.push(ms),
      clearInterval: () => undefined,
    });
    return { f, poller };
  }

  it('rebuilds only when the set of ports changed, and never while a connection is open', async () => {
    const { f, poller } = fixture();
    poller.start();
    expect(f.timers).toEqual([1500]);
    f.lists.push([port('/dev/ttyUSB0')], [port('/dev/ttyUSB0')], [port('/dev/ttyUSB0'), port('/dev/ttyACM0')]);
    await poller.tick();
    await poller.tick();
    expect(f.rebuilt).toEqual([['/dev/ttyUSB0']]);
    f.open = true;
    await poller.tick();
    expect(f.lists).toHaveLength(1); // not even listed
    f.open = false;
    await poller.tick();
    expect(f.rebuilt.at(-1)).toEqual(['/dev/ttyUSB0', '/dev/ttyACM0']);
  });

  it('skips a tick while one is under way and shrugs off failures', async () => {
    const { f, poller } = fixture();
    f.lists.push([port('a')]);
    const first = poller.tick();
    const second = poller.tick(); // pending: skipped
    await Promise.all([first, second]);
    expect(f.rebuilt).toEqual([['a']]);
    f.fail = true;
    await expect(poller.tick()).resolves.toBeUndefined();
    f.fail = false;
    f.lists.push([]);
    await poller.tick();
    expect(f.rebuilt.at(-1)).toEqual([]);
  });
});

describe('BLE scanner', () => {
  function fixture(result: () => Promise<{ address: string; name?: string }[]>) {
    const toasts: string[] = [];
    const states: BleScanState[] = [];
    const scanner = new BleScanner({
      scan: result,
      toast: (text, kind) => toasts.push(`${kind}:${text}`),
      text: (key, ...args) => `${key}${args.length ? `(${args.join(',')})` : ''}`,
      changed: (s) => states.push(s),
    });
    return { scanner, toasts, states };
  }
  const noAdapter = () => Promise.reject(new InterfaceError('蓝牙连接失败: no Bluetooth adapter', 'error.ble.open', 'no Bluetooth adapter'));

  it('the scan on selecting BLE reports a failure beside the field, once; the button toasts it with one prefix', async () => {
    const { scanner, toasts } = fixture(noAdapter);
    await scanner.selected();
    expect(toasts).toEqual([]);
    expect(scanner.current.note).toBe('toast.bleScanFailed(no Bluetooth adapter)');
    await scanner.selected(); // only the first selection scans
    await scanner.button();
    expect(toasts).toEqual(['error:toast.bleScanFailed(no Bluetooth adapter)']);
  });

  it('shows named devices first, folds on the button or a choice, and says so when nothing was found', async () => {
    let list = [{ address: 'AA' }, { address: 'BB', name: 'Sensor' }];
    const { scanner, toasts } = fixture(() => Promise.resolve(list));
    await scanner.button();
    expect(scanner.current.devices.map((d) => d.address)).toEqual(['BB', 'AA']);
    expect(scanner.current).toMatchObject({ shown: true, scanning: false, note: '' });
    await scanner.button();
    expect(scanner.current.shown).toBe(false);
    await scanner.button();
    expect(scanner.choose(scanner.current.devices[0])).toBe('BB');
    expect(scanner.current.shown).toBe(false);
    list = [];
    await scanner.button();
    expect(toasts).toEqual(['info:serial.bleNone']);
  });

  it('ignores the button while a scan runs', async () => {
    let finish: (v: { address: string }[]) => void = () => undefined;
    let scans = 0;
    const { scanner } = fixture(() => {
      scans++;
      return new Promise((r) => (finish = r));
    });
    const first = scanner.button();
    void scanner.button();
    finish([{ address: 'AA' }]);
    await first;
    expect(scans).toBe(1);
  });
});

describe('port menu', () => {
  it.each([
    // [combo top, bottom, viewport height] -> opens up?, max height
    [100, 124, 800, false, 320],
    [600, 624, 660, true, 320],
    [40, 64, 200, false, 128],
    [150, 174, 300, true, 142],
  ])('combo %i..%i in a %i px viewport: up %s, height %i', (top, bottom, vh, up, height) => {
    const p = placeMenu({ top, bottom, left: 10, width: 180 }, vh);
    expect(p.bottom !== undefined).toBe(up);
    expect(p.maxHeight).toBe(height);
    expect(p.minWidth).toBe(180);
    if (up) expect(p.bottom).toBe(vh - top);
    else expect(p.top).toBe(bottom);
  });

  it('arrow keys wrap and start from the ends', () => {
    expect([stepActive(-1, 5, 1), stepActive(-1, 5, -1), stepActive(4, 5, 1), stepActive(0, 5, -1), stepActive(2, 0, 1)]).toEqual([0, 4, 0, 4, -1]);
  });
});
