// The BLE scan result list: order and signal bars.

import type { BleDevice } from '../bridge/types';

/** Named devices before unnamed ones; otherwise the order is kept. */
export function sortBleDevices(list: readonly BleDevice[]): BleDevice[] {
  const named = list.filter((d) => (d.name ?? '') !== '');
  const unnamed = list.filter((d) => (d.name ?? '') === '');
  return [...named, ...unnamed];
}

/** Lit bars: none without an RSSI, else floor((rssi + 100) / 10) within 1..4. */
export function signalBars(rssi: number | null | undefined): number {
  if (rssi === null || rssi === undefined || !Number.isFinite(rssi)) return 0;
  return Math.min(4, Math.max(1, Math.floor((rssi + 100) / 10)));
}

/** The device matches the device field by address or name (case-insensitive). */
export function isChosenDevice(d: BleDevice, field: string): boolean {
  const f = field.trim().toLowerCase();
  if (!f) return false;
  return d.address.toLowerCase() === f || (d.name ?? '').toLowerCase() === f;
}
