// The stored workspace settings record ("serialSettings"): connection panel,
// receive, framing and send controls saved together as one JSON object.

import { StorageKeys } from '../storage/keys';

export const SETTINGS_KEY = StorageKeys.workspace;

export const SETTINGS_DEFAULTS = {
  baudRateSelect: '115200',
  baudRateManualInput: '',
  baudRateManual: false,
  dataBits: '8',
  stopBits: '1',
  parity: 'none',
  flowControl: 'none',
  autoFrame: true,
  frameTimeout: '100',
  frameMode: 'timeout',
  frameKind: 'delimiter',
  frameHead: '',
  frameTail: '0D 0A',
  frameLength: '8',
  lenOffset: '2',
  lenType: 'u8',
  lenAdjust: '0',
  showTimestamp: false,
  hexDisplay: false,
  hexMode: false,
  addChecksum: false,
  checksumType: 'sum',
  autoSendInterval: '1000',
  echoTx: true,
  appendNewline: false,
  newlineType: 'crlf',
  bufferMaxFrames: '5000',
  bufferMaxChars: '200000',
  encoding: 'utf-8',
};

export type WorkspaceSettings = { -readonly [K in keyof typeof SETTINGS_DEFAULTS]: (typeof SETTINGS_DEFAULTS)[K] };

export interface NetFields {
  ip?: string;
  port?: string;
  local?: string;
}

/** Every keyed default, replaced by the stored value only when its JSON type matches. */
export function loadWorkspaceSettings(stored: Record<string, unknown>): WorkspaceSettings {
  const out = { ...SETTINGS_DEFAULTS } as Record<string, unknown>;
  for (const [key, def] of Object.entries(SETTINGS_DEFAULTS)) {
    const v = stored[key];
    if (typeof v === typeof def) out[key] = v;
  }
  return out as WorkspaceSettings;
}

/** The stored `lastPort`, if it is text. */
export function storedLastPort(stored: Record<string, unknown>): string | null {
  return typeof stored.lastPort === 'string' ? stored.lastPort : null;
}

/** The stored per-kind network fields. */
export function storedNetConfig(stored: Record<string, unknown>): Record<string, NetFields> {
  const v = stored.netConfig;
  if (!v || typeof v !== 'object' || Array.isArray(v)) return {};
  return v as Record<string, NetFields>;
}
