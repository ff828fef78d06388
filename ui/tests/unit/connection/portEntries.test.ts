import { describe, expect, it } from 'vitest';
import { buildPortEntries, filterEntries, rememberTyped, storedRecentPorts } from '../../../src/connection/portEntries';
import type { PortRecord } from '../../../src/bridge/types';

const NET = [
  { value: 'TCP-S', desc: 'TCP server' },
  { value: 'UDP', desc: 'UDP' },
];
const ports: PortRecord[] = [
  { path: '/dev/ttyUSB0', vendorId: '0403', productId: '6001', byId: '/dev/serial/by-id/usb-FTDI_FT232R_A1-if00-port0' },
  { path: '/dev/ttyACM0', byId: '/dev/serial/by-id/usb-Unknown_Thing-if00' },
  { path: '/dev/ttyS0' },
];
const describe_ = (p: PortRecord) => (p.vendorId === '0403' ? 'FT232R' : '');

describe('port entries', () => {
  it('describes listed ports by device and by-id name, then typed paths, then the network kinds', () => {
    const entries = buildPortEntries(ports, describe_, ['/dev/pts/3', '/dev/ttyUSB0', '/dev/serial/by-id/usb-Unknown_Thing-if00', 'UDP'], 'typed', NET);
    expect(entries.map((e) => [e.value, e.desc])).toEqual([
      ['/dev/ttyUSB0', 'FT232R · usb-FTDI_FT232R_A1-if00-port0'],
      ['/dev/ttyACM0', 'usb-Unknown_Thing-if00'],
      ['/dev/ttyS0', ''],
      ['/dev/pts/3', 'typed'], // listed paths, their by-id names and kinds are not repeated
      ['TCP-S', 'TCP server'],
      ['UDP', 'UDP'],
    ]);
  });

  it('filters on name or description, in any case', () => {
    const entries = buildPortEntries(ports, describe_, [], 'typed', NET);
    expect(filterEntries(entries, 'ft232').map((e) => e.value)).toEqual(['/dev/ttyUSB0']);
    expect(filterEntries(entries, ' acm ').map((e) => e.value)).toEqual(['/dev/ttyACM0']);
    expect(filterEntries(entries, '')).toHaveLength(entries.length);
    expect(filterEntries(entries, '/dev/rfcomm0')).toEqual([]);
  });

  it('keeps typed paths most recent first, without repeats, at most eight', () => {
    let recent: string[] = [];
    for (const p of ['/dev/pts/1', '/dev/pts/2', ' /dev/pts/1 ', '', '/dev/rfcomm0']) recent = rememberTyped(recent, p);
    expect(recent).toEqual(['/dev/rfcomm0', '/dev/pts/1', '/dev/pts/2']);
    for (let i = 0; i < 20; i++) recent = rememberTyped(recent, `/dev/pts/${i}`);
    expect(recent).toHaveLength(8);
    expect(storedRecentPorts({ recentPorts: ['/dev/pts/4', 7, '', null, '/dev/rfcomm0'] })).toEqual(['/dev/pts/4', '/dev/rfcomm0']);
    expect(storedRecentPorts({ recentPorts: 'x' })).toEqual([]);
  });
});
