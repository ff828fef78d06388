// The entries of the port combobox: listed ports (described by their device
// name, else their /dev/serial/by-id name), paths the user typed before, and
// the network kinds; plus the small rules for typed paths.

import type { PortRecord } from '../bridge/types';

export interface PortEntry {
  value: string;
  name: string;
  desc: string;
  typed?: boolean;
}

/** How many typed paths the recent list keeps. */
export const RECENT_LIMIT = 8;

/** The by-id name without its folder: "usb-FTDI_FT232R_A1-if00-port0". */
export function byIdLabel(byId: string | null | undefined): string {
  if (!byId) return '';
  const slash = byId.lastIndexOf('/');
  return slash >= 0 ? byId.slice(slash + 1) : byId;
}

export function buildPortEntries(
  ports: readonly PortRecord[],
  describe: (port: PortRecord) => string,
  recent: readonly string[],
  typedDesc: string,
  netKinds: readonly { value: string; desc: string }[],
): PortEntry[] {
  const listed = new Set(ports.flatMap((p) => (p.byId ? [p.path, p.byId] : [p.path])));
  const kinds = new Set(netKinds.map((k) => k.value));
  return [
    ...ports.map((p) => {
      const device = describe(p);
      const id = byIdLabel(p.byId);
      return { value: p.path, name: p.path, desc: device && id ? `${device} · ${id}` : device || id };
    }),
    ...recent.filter((r) => !listed.has(r) && !kinds.has(r)).map((r) => ({ value: r, name: r, desc: typedDesc, typed: true })),
    ...netKinds.map((k) => ({ value: k.value, name: k.value, desc: k.desc })),
  ];
}

/** Entries whose name or description holds the typed text (any case); all of them for no text. */
export function filterEntries(entries: readonly PortEntry[], text: string): PortEntry[] {
  const needle = text.trim().toLowerCase();
  if (!needle) return [...entries];
  return entries.filter((e) => e.name.toLowerCase().includes(needle) || e.desc.toLowerCase().includes(needle));
}

/** A typed path first in the recent list, without repeats, at most RECENT_LIMIT long. */
export function rememberTyped(recent: readonly string[], path: string): string[] {
  const p = path.trim();
  if (!p) return [...recent];
  return [p, ...recent.filter((r) => r !== p)].slice(0, RECENT_LIMIT);
}

/** The stored recent list, keeping only non-empty texts. */
export function storedRecentPorts(stored: Record<string, unknown>): string[] {
  const v = stored.recentPorts;
  if (!Array.isArray(v)) return [];
  return v.filter((x): x is string => typeof x === 'string' && x.trim() !== '').slice(0, RECENT_LIMIT);
}
