import { describe, expect, it } from 'vitest';
import { buildAddress, configSignature, netFieldsFor, parseBaud, pickEntry, serialConfig } from '../../../src/connection/address';
import { openErrorToast } from '../../../src/connection/openErrors';
import { signalBars, sortBleDevices } from '../../../src/connection/bleDevices';

describe('connection addresses', () => {
  it.each([
    ['/dev/ttyUSB0', null, '/dev/ttyUSB0'],
    [null, null, ''],
    ['UDP', { ip: '::1', port: '9000', local: '8081' }, 'UDP:8081>[::1]:9000'],
    ['UDP', { ip: '', port: '9000', local: '8081' }, 'UDP:8081'],
    ['UDP', { ip: '127.0.0.1', port: '', local: '8081' }, 'UDP:8081'],
    ['UDP', { ip: '127.0.0.1', port: '9000', local: ' ' }, ''],
    ['TCP-C', { ip: '127.0.0.1', port: '', local: '' }, ''],
    ['TCP-C', { ip: ' 127.0.0.1 ', port: ' 8080 ', local: '' }, 'TCP-C:127.0.0.1:8080'],
    ['TCP-S', { ip: '::', port: '7000', local: '' }, 'TCP-S:[::]:7000'],
    ['BLE', { ip: 'AA:BB:CC:DD:EE:FF', port: '', local: '' }, 'BLE:AA:BB:CC:DD:EE:FF'],
    ['BLE', { ip: '', port: '', local: '' }, ''],
  ])('%s %j -> %j', (entry, fields, want) => {
    expect(buildAddress(entry, fields)).toBe(want);
  });

  it('fills a kind from defaults overlaid with stored text fields', () => {
    expect(netFieldsFor('UDP', { ip: '10.0.0.1', port: 5 })).toEqual({ ip: '10.0.0.1', port: '8080', local: '8081' });
    expect(netFieldsFor('TCP-S', undefined)).toEqual({ ip: '0.0.0.0', port: '8080', local: '' });
  });

  it.each([
    ['115200', 115200],
    [' 9600 ', 9600],
    ['0', null],
    ['1.5', null],
    ['4294967296', null],
    ['4294967295', 4294967295],
    ['abc', null],
    ['', null],
  ])('baud %j -> %s', (text, want) => {
    expect(parseBaud(text)).toBe(want);
  });

  it('maps flow control into the open configuration and the signature', () => {
    const s = { dataBits: '7', stopBits: '2', parity: 'even', flowControl: 'rtscts' };
    expect(serialConfig(9600, s)).toEqual({ baudRate: 9600, dataBits: 7, stopBits: 2, parity: 'even', rtscts: true, xonxoff: false });
    expect(configSignature('/dev/ttyS0', 9600, s)).toBe('/dev/ttyS0|9600|7|2|even|rtscts');
  });
});

describe('open-error toasts', () => {
  it.each([
    ['error.serial.permission', 'x', 'toast.openPermission', 'P'],
    ['EACCES', '', 'toast.openPermission', 'P'],
    ['error.serial.access', '', 'toast.openAccess', 'P'],
    ['', 'Access is denied.', 'toast.openAccess', 'P'],
    ['error.serial.busy', 'Permission denied', 'toast.openBusy', 'P'],
    ['', 'Device or resource busy', 'toast.openBusy', 'P'],
    ['error.serial.io', 'Permission denied', 'toast.openPermission', 'P'],
    ['error.serial.missing', 'No such file or directory', 'toast.openMissing', 'P'],
    ['ENOENT', '', 'toast.openMissing', 'P'],
    ['error.serial.config', 'Invalid argument', 'toast.openInvalid', 'P'],
    ['error.net.open', 'Connection refused', 'toast.openFailed', 'Connection refused'],
  ])('code %j message %j -> %s', (code, message, key, arg) => {
    // Only the permission and busy rows carry the core's advice under them.
    const explain = key === 'toast.openPermission' || key === 'toast.openBusy';
    expect(openErrorToast(code, message, 'P')).toEqual({ key, arg, explain });
  });
});

describe('BLE list', () => {
  it('sorts named devices first and keeps the order otherwise', () => {
    const list = [{ address: 'a' }, { address: 'b', name: 'B' }, { address: 'c', name: '' }, { address: 'd', name: 'D' }];
    expect(sortBleDevices(list).map((d) => d.address)).toEqual(['b', 'd', 'a', 'c']);
  });

  it.each([
    [null, 0],
    [-100, 1],
    [-95, 1],
    [-70, 3],
    [-60, 4],
    [-20, 4],
    [-120, 1],
  ])('rssi %s -> %d bars', (rssi, bars) => {
    expect(signalBars(rssi)).toBe(bars);
  });
});

describe('selection after the list is rebuilt', () => {
  it.each([
    ['', 'TCP-S', [], 'TCP-S'],
    ['', null, [], 'TCP-S'],
    ['', 'UDP', ['/dev/ttyUSB0'], 'UDP'],
    ['/dev/ttyUSB1', 'UDP', ['/dev/ttyUSB0'], 'UDP'],
    ['/dev/ttyUSB1', '/dev/ttyACM9', ['/dev/ttyUSB0', '/dev/ttyUSB1'], '/dev/ttyUSB1'],
    ['/dev/gone', '/dev/gone', ['/dev/ttyUSB0'], '/dev/ttyUSB0'],
    ['BLE', null, ['/dev/ttyUSB0'], 'BLE'],
  ])('previous %j, stored %j, ports %j -> %s', (previous, stored, ports, want) => {
    expect(pickEntry(previous, stored, ports)).toBe(want);
  });
});
