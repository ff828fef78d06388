// Connection entries, the address text handed to the core, and the line
// parameters offered for serial ports.

import type { Parity, SerialConfig } from '../bridge/types';

export type NetKind = 'TCP-S' | 'TCP-C' | 'UDP' | 'BLE';

export const NET_KINDS: readonly NetKind[] = ['TCP-S', 'TCP-C', 'UDP', 'BLE'];

export const NET_DESCRIPTIONS: Record<NetKind, string> = {
  'TCP-S': 'TCP Server 服务器',
  'TCP-C': 'TCP Client 客户端',
  UDP: 'User Datagram Protocol',
  BLE: 'GATT',
};

export interface NetFields {
  ip: string;
  port: string;
  local: string;
}

export const NET_DEFAULTS: Record<NetKind, NetFields> = {
  'TCP-S': { ip: '0.0.0.0', port: '8080', local: '' },
  'TCP-C': { ip: '127.0.0.1', port: '8080', local: '' },
  UDP: { ip: '127.0.0.1', port: '8080', local: '8081' },
  BLE: { ip: '', port: '', local: '' },
};

export const BAUD_RATES = [
  300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 230400, 256000, 460800,
  512000, 750000, 921600, 1000000, 1152000, 1500000, 2000000, 2500000, 3000000,
] as const;

export const DATA_BITS = ['5', '6', '7', '8'] as const;
export const STOP_BITS = ['1', '2'] as const;
export const PARITIES = ['none', 'even', 'odd'] as const;
export const FLOW_CONTROLS = ['none', 'rtscts', 'xonxoff'] as const;

export function isNetKind(entry: string | null | undefined): entry is NetKind {
  return NET_KINDS.includes(entry as NetKind);
}

/** A kind's fields: the defaults overlaid with the stored ones (text values only). */
export function netFieldsFor(kind: NetKind, stored: Record<string, unknown> | undefined): NetFields {
  const out = { ...NET_DEFAULTS[kind] };
  const s = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
  for (const k of ['ip', 'port', 'local'] as const) if (typeof s[k] === 'string') out[k] = s[k] as string;
  return out;
}

function host(ip: string): string {
  return ip.includes(':') ? `[${ip}]` : ip;
}

/** The address of the entry, or '' when it cannot be opened as filled in. */
export function buildAddress(entry: string | null, fields: NetFields | null): string {
  if (!entry) return '';
  if (!isNetKind(entry)) return entry;
  const ip = (fields?.ip ?? '').trim();
  const port = (fields?.port ?? '').trim();
  const local = (fields?.local ?? '').trim();
  switch (entry) {
    case 'TCP-S':
    case 'TCP-C':
      return ip && port ? `${entry}:${host(ip)}:${port}` : '';
    case 'UDP':
      if (!local) return '';
      return ip && port ? `UDP:${local}>${host(ip)}:${port}` : `UDP:${local}`;
    case 'BLE':
      return ip ? `BLE:${ip}` : '';
  }
}

/** A whole number from 1 to 4294967295, else null. */
export function parseBaud(value: string | number): number | null {
  const text = String(value).trim();
  if (!/^\d+(\.0*)?$/.test(text)) return null;
  const n = Number(text);
  return Number.isInteger(n) && n >= 1 && n <= 4294967295 ? n : null;
}

export interface LineSettings {
  dataBits: string;
  stopBits: string;
  parity: string;
  flowControl: string;
}

export function serialConfig(baudRate: number, s: LineSettings): SerialConfig {
  return {
    baudRate,
    dataBits: Number(s.dataBits),
    stopBits: Number(s.stopBits),
    parity: s.parity as Parity,
    rtscts: s.flowControl === 'rtscts',
    xonxoff: s.flowControl === 'xonxoff',
  };
}

/** Address, baud rate, data bits, stop bits, parity and flow control joined by "|". */
export function configSignature(address: string, baudRate: number | null, s: LineSettings): string {
  return [address, baudRate ?? '', s.dataBits, s.stopBits, s.parity, s.flowControl].join('|');
}

/** Sorted port names joined by "|". */
export function listSignature(ports: readonly { path: string }[]): string {
  return ports
    .map((p) => p.path)
    .sort()
    .join('|');
}

/**
 * The entry selected after the list was rebuilt: the previous one if it still
 * exists, else the stored last port if it exists, else the first entry.
 */
export function pickEntry(previous: string, stored: string | null, portPaths: readonly string[]): string {
  const values = new Set<string>([...portPaths, ...NET_KINDS]);
  if (previous && values.has(previous)) return previous;
  if (stored && values.has(stored)) return stored;
  return portPaths[0] ?? NET_KINDS[0];
}
