// Scanning for BLE devices and the result list's state. The scan that selecting
// BLE starts by itself reports a failure beside the field instead of as an
// error toast: the user has not asked for anything yet (no adapter is common).

import type { BleDevice } from '../bridge/types';
import type { InterfaceError } from '../bridge/errors';
import { sortBleDevices } from './bleDevices';

export const BLE_SCAN_MS = 4000;

export interface BleScanState {
  devices: BleDevice[];
  /** The result list is unfolded. */
  shown: boolean;
  scanning: boolean;
  /** A failure of the automatic scan, shown beside the field; '' when none. */
  note: string;
}

export interface BleScannerDeps {
  scan(ms: number): Promise<BleDevice[]>;
  toast(text: string, kind: 'info' | 'error'): void;
  text(key: string, ...args: unknown[]): string;
  changed(state: BleScanState): void;
}

/** The core's own explanation of a failure, without the code's text in front ("one prefix"). */
function reason(err: unknown): string {
  const e = err as Partial<InterfaceError> | null;
  if (e && typeof e === 'object') return e.code && e.detail ? e.detail : String(e.message ?? err);
  return String(err);
}

export class BleScanner {
  private state: BleScanState = { devices: [], shown: false, scanning: false, note: '' };
  private scanned = false;

  constructor(private readonly d: BleScannerDeps) {}

  get current(): Readonly<BleScanState> {
    return this.state;
  }

  /** BLE was selected: the first time, scan without being asked. */
  selected(): Promise<void> {
    return this.scanned ? Promise.resolve() : this.scan(true);
  }

  /** The scan button: fold a shown list, else scan. */
  button(): Promise<void> {
    if (this.state.shown) {
      this.set({ shown: false });
      return Promise.resolve();
    }
    return this.scan(false);
  }

  /** A device was chosen: the list folds; the caller writes its address into the field. */
  choose(device: BleDevice): string {
    this.set({ shown: false });
    return device.address;
  }

  /** `quiet`: a failure becomes the note beside the field instead of a toast. */
  async scan(quiet: boolean): Promise<void> {
    if (this.state.scanning) return;
    this.scanned = true;
    this.set({ scanning: true, note: '' });
    try {
      const list = sortBleDevices(await this.d.scan(BLE_SCAN_MS));
      this.set({ devices: list, shown: list.length > 0 });
      if (list.length === 0) this.d.toast(this.d.text('serial.bleNone'), 'info');
    } catch (err) {
      const text = this.d.text('toast.bleScanFailed', reason(err));
      if (quiet) this.set({ note: text });
      else this.d.toast(text, 'error');
    } finally {
      this.set({ scanning: false });
    }
  }

  private set(change: Partial<BleScanState>): void {
    this.state = { ...this.state, ...change };
    this.d.changed(this.state);
  }
}
