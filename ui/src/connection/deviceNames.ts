// Human names for serial ports: debug probes, USB-serial adapters and boards,
// recognised from USB vendor/product ids and from the port's texts.

import type { PortRecord } from '../bridge/types';

export type { PortRecord };

const PROBES_BY_KEY: Record<string, string> = {
  '0483:3748': 'ST-Link V2',
  '0483:374B': 'ST-Link V2-1',
  '0483:3752': 'ST-Link V2-1',
  '0483:374E': 'ST-Link V3',
  '0483:374F': 'ST-Link V3',
  '0483:3753': 'ST-Link V3',
  '0483:3754': 'ST-Link V3',
  '0483:3757': 'ST-Link V3PWR',
  '0D28:0204': 'DAPLink',
  '0D28:0205': 'CMSIS-DAP',
  'C251:F001': 'CMSIS-DAP',
  '1366:0105': 'J-Link',
  '1FC9:0090': 'LPC-Link2',
  '2E8A:000C': 'RPi Debug Probe',
  '1D50:6018': 'Black Magic',
};

const PROBES_BY_TEXT: readonly [RegExp, string][] = [
  [/\bSTC[\s_-]*(?:USB[\s_-]*)?Link\w*\b/i, 'STC USB Link'],
  [/\bST[\s_-]*LINK[\s/_-]*V?3PWR\b/i, 'ST-Link V3PWR'],
  [/\bST[\s_-]*LINK[\s/_-]*V?2[._-]1\b/i, 'ST-Link V2-1'],
  [/\bST[\s_-]*LINK[\s/_-]*V?3(?:E|S|MINI|MINIE|MODS|SET)?\b/i, 'ST-Link V3'],
  [/\bST[\s_-]*LINK[\s/_-]*V?2\b/i, 'ST-Link V2'],
  [/\bST[\s_-]*LINK\b/i, 'ST-Link'],
  [/\bJ[\s_-]*LINK[\s_-]*OB\b/i, 'J-Link OB'],
  [/\bJ[\s_-]*LINK\b/i, 'J-Link'],
  [/\bLPC[\s_-]*LINK[\s_-]*2\b/i, 'LPC-Link2'],
  [/\bMCU[\s_-]*LINK\b/i, 'MCU-Link'],
  [/\b(?:Raspberry\s*Pi|RPi)\s*Debug\s*Probe\b|\bDebugprobe\s+on\s+Pico\b/i, 'RPi Debug Probe'],
  [/\bBlack\s*Magic\b/i, 'Black Magic'],
  [/\bKitProg3\b/i, 'KitProg3'],
  [/\bWCH[\s_-]*LinkE\b/i, 'WCH-LinkE'],
  [/\bWCH[\s_-]*Link\b/i, 'WCH-Link'],
  [/\bDAP[\s_-]*Link\b/i, 'DAPLink'],
  [/\bCMSIS[\s_-]*DAP\b|\bUSB[\s_-]*DAP\b|\bDAP[\s_-]*v?[12]\b/i, 'CMSIS-DAP'],
];

const ADAPTERS_BY_KEY: Record<string, string> = {
  '0403:6001': 'FT232R',
  '0403:6010': 'FT2232H',
  '0403:6011': 'FT4232H',
  '0403:6014': 'FT232H',
  '0403:6015': 'FT-X',
  '10C4:EA60': 'CP2102',
  '10C4:EA70': 'CP2105',
  '10C4:EA71': 'CP2108',
  '10C4:EA63': 'CP2103',
  '10C4:8053': 'CP2104',
  '1A86:7523': 'CH340',
  '1A86:7522': 'CH340K',
  '1A86:5523': 'CH341',
  '1A86:55D4': 'CH9102',
  '1A86:55D2': 'CH342',
  '1A86:55D3': 'CH343',
  '1A86:55D5': 'CH344',
  '1A86:55D7': 'CH9103',
  '1A86:55D8': 'CH9101',
  '1A86:55D9': 'CH348',
  '1A86:55DA': 'CH347',
  '1A86:55DB': 'CH347',
  '1A86:55DD': 'CH347',
  '1A86:55DE': 'CH347',
  '1A86:55DF': 'CH9104',
  '1A86:E018': 'CH9344',
  '067B:2303': 'PL2303',
  '067B:23A3': 'PL2303HXN',
  '067B:23B3': 'PL2303GC',
  '067B:23C3': 'PL2303GS',
  '0483:5740': 'STM32 CDC',
  '2341:0043': 'Arduino Uno',
  '2341:0001': 'Arduino Uno R1',
  '2341:0036': 'Arduino Leonardo',
  '2A03:0043': 'Arduino Uno',
  '28E9:018A': 'GD32',
  '2E3C:5740': 'AT32',
  '303A:1001': 'ESP32 USB-JTAG',
  '303A:0002': 'ESP32-S2',
  '1915:521F': 'nRF52 CDC',
  '2E8A:000A': 'RP2040',
  '2E8A:0005': 'RP2040',
  '04D8:000A': 'MCP2200',
  '04D8:00DD': 'MCP2221',
};

const CHIPS_BY_TEXT: readonly [RegExp, string | ((m: RegExpExecArray) => string)][] = [
  [/\bCH(340|341|342|343|344|347|348|9101|9102|9103|9104|9344)[A-Z]*\b/i, (m) => `CH${m[1]}`],
  [/\bGD32VF USB CDC ACM in FS Mode\b/i, 'GD32'],
  [/\bAT32 Virtual Com Port\b/i, 'AT32'],
];

const VENDORS: Record<string, string> = {
  '0403': 'FTDI',
  '10C4': 'CP210x',
  '1A86': 'WCH',
  '34BF': 'STC',
  '067B': 'PL2303',
  '0483': 'STMicroelectronics',
  '2341': 'Arduino',
  '2A03': 'Arduino',
  '303A': 'ESP32',
  '1915': 'Nordic',
  '2E8A': 'Raspberry Pi',
  '04D8': 'Microchip',
  '0D28': 'mbed',
  '1366': 'SEGGER',
  '1FC9': 'NXP',
};

const MAKERS_BY_TEXT: readonly [RegExp, string][] = [
  [/\bSTC(?:micro)?\b|宏晶/i, 'STC'],
  [/\bWCH\b|\bQinHeng\b|沁恒/i, 'WCH'],
];

/** Trimmed, without "0x", upper case, padded to four digits when 1..4 hex digits. */
export function normalizeUsbId(id: string | null | undefined): string {
  let s = String(id ?? '').trim();
  if (/^0x/i.test(s)) s = s.slice(2);
  s = s.toUpperCase();
  return /^[0-9A-F]{1,4}$/.test(s) ? s.padStart(4, '0') : s;
}

function texts(port: PortRecord): string[] {
  return [port.friendlyName, port.manufacturer].filter((t): t is string => typeof t === 'string' && t !== '');
}

function firstTextMatch<T>(port: PortRecord, table: readonly [RegExp, T][]): [RegExpExecArray, T] | null {
  for (const text of texts(port)) {
    for (const [re, name] of table) {
      const m = re.exec(text);
      if (m) return [m, name];
    }
  }
  return null;
}

/** The device name shown beside a port, or '' when nothing is known. */
export function deviceName(port: PortRecord): string {
  const vendor = normalizeUsbId(port.vendorId);
  const key = `${vendor}:${normalizeUsbId(port.productId)}`;
  if (PROBES_BY_KEY[key]) return PROBES_BY_KEY[key];
  const probe = firstTextMatch(port, PROBES_BY_TEXT);
  if (probe) return probe[1];
  if (ADAPTERS_BY_KEY[key]) return ADAPTERS_BY_KEY[key];
  const chip = firstTextMatch(port, CHIPS_BY_TEXT);
  if (chip) return typeof chip[1] === 'function' ? chip[1](chip[0]).toUpperCase() : chip[1];
  if (VENDORS[vendor]) return VENDORS[vendor];
  const maker = firstTextMatch(port, MAKERS_BY_TEXT);
  if (maker) return maker[1];
  return port.manufacturer || port.friendlyName || '';
}
