// The header and cell texts of the current view for copying and exporting.
import { dirText, exportValue, contentText, PROTOCOL_NAMES, timeText, type ParsedRow, type RawRow } from './cells';
import type { StreamStore } from './streamStore.svelte';

export function exportTable(store: StreamStore, header: string[]): { header: string[]; rows: string[][] } {
  const rows: string[][] = [];
  for (let i = 0; i < store.shownCount; i++) {
    const r = store.shownRow(i);
    if (!r) continue;
    if ('type' in r) {
      const raw = r as RawRow;
      rows.push([String(raw.idx), timeText(raw.at), dirText(raw.type), String(raw.data.length), contentText(raw.data, store.hex, store.encoding)]);
    } else {
      const p = r as ParsedRow;
      const values: string[] = [];
      for (let c = 0; c < store.channels; c++) values.push(c < p.values.length ? exportValue(p.values[c]) : '');
      rows.push([String(p.idx), timeText(p.at), PROTOCOL_NAMES[p.protocol], String(p.size), ...values]);
    }
  }
  return { header, rows };
}
