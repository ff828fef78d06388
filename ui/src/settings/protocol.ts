// The protocol section's "Detected protocol" text.
import type { WaveSummary } from '../bridge/types';

export const PROTOCOL_MODES = [
  { value: 'auto', labelKey: 'settings.auto' },
  { value: 'firewater', label: 'FireWater' },
  { value: 'json', label: 'JSON' },
  { value: 'justfloat', label: 'JustFloat' },
] as const;

const NAMES: Record<string, string> = { firewater: 'FireWater', json: 'JSON', justfloat: 'JustFloat' };

export function protocolName(mode: string): string {
  return NAMES[mode] ?? mode;
}

/** The detected protocol; with nothing detected, "waiting" in auto mode and the chosen mode otherwise. */
export function detectedText(summary: Pick<WaveSummary, 'protocol' | 'detected'>, waiting: string): string {
  if (summary.detected) return protocolName(summary.detected);
  return summary.protocol === 'auto' ? waiting : protocolName(summary.protocol);
}
