import { describe, expect, it } from 'vitest';
import { deviceName, normalizeUsbId, type PortRecord } from '../../../src/connection/deviceNames';

const port = (p: Partial<PortRecord>): PortRecord => ({ path: '/dev/ttyUSB0', ...p });

describe('device names', () => {
  it.each([
    // probes by key win over everything
    [{ vendorId: '0483', productId: '374b', friendlyName: 'CH340' }, 'ST-Link V2-1'],
    [{ vendorId: '0x1366', productId: '0x0105' }, 'J-Link'],
    // probes by text
    [{ friendlyName: 'STMicroelectronics ST-LINK V3 MINIE' }, 'ST-Link V3'],
    [{ friendlyName: 'ST-Link/V2-1 debugger' }, 'ST-Link V2-1'],
    [{ friendlyName: 'STLINK-V3PWR' }, 'ST-Link V3PWR'],
    [{ friendlyName: 'SEGGER J-Link OB' }, 'J-Link OB'],
    [{ manufacturer: 'Raspberry Pi', friendlyName: 'Debugprobe on Pico (CDC)' }, 'RPi Debug Probe'],
    [{ friendlyName: 'WCH-LinkE CDC' }, 'WCH-LinkE'],
    [{ friendlyName: 'USB-DAP' }, 'CMSIS-DAP'],
    [{ friendlyName: 'STC-USB Link1D' }, 'STC USB Link'],
    // adapters by key, ids normalised
    [{ vendorId: '1a86', productId: '7523' }, 'CH340'],
    [{ vendorId: ' 0x403 ', productId: '6001' }, 'FT232R'],
    [{ vendorId: '1A86', productId: '55DB' }, 'CH347'],
    // chips by text
    [{ friendlyName: 'USB-SERIAL ch340g' }, 'CH340'],
    [{ manufacturer: 'x', friendlyName: 'CH9102F serial' }, 'CH9102'],
    [{ friendlyName: 'GD32VF USB CDC ACM in FS Mode' }, 'GD32'],
    // vendor alone
    [{ vendorId: '10c4', productId: '1234' }, 'CP210x'],
    [{ vendorId: '2E8A', productId: '9999' }, 'Raspberry Pi'],
    // makers by text
    [{ manufacturer: 'QinHeng Electronics' }, 'WCH'],
    [{ friendlyName: '宏晶 USB' }, 'STC'],
    // fallbacks
    [{ manufacturer: 'Acme', friendlyName: 'Thing' }, 'Acme'],
    [{ friendlyName: 'Thing' }, 'Thing'],
    [{}, ''],
  ])('%j -> %s', (p, want) => {
    expect(deviceName(port(p))).toBe(want);
  });

  it('normalises USB ids', () => {
    expect(normalizeUsbId(' 0x3a ')).toBe('003A');
    expect(normalizeUsbId('12345')).toBe('12345');
    expect(normalizeUsbId(undefined)).toBe('');
  });
});
