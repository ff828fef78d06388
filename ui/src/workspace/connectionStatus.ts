// The connection facts the status bar shows. The connection panel writes
// them; the frame only reads.
import { writable } from 'svelte/store';

export interface ConnectionStatus {
  connected: boolean;
  /** Device name or description of the opened entry, if any. */
  device: string;
  /** Opened address, else the selected entry, else "". */
  port: string;
  /** Baud rate in bps, or null for network and BLE entries. */
  baud: number | null;
}

export const connectionStatus = writable<ConnectionStatus>({ connected: false, device: '', port: '', baud: null });

/** Whether the data stream panel is open (the status-bar button shows it pressed). */
export const dataStreamOpen = writable(false);
