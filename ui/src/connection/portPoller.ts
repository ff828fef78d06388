// Keeps the port list current while nothing is open: every 1500 ms it lists the
// ports and rebuilds the entries when the set of ports changed. Failures are
// ignored; a listing still under way skips the next tick.

import type { PortRecord } from '../bridge/types';
import { listSignature } from './address';

export const PORT_REFRESH_MS = 1500;

export interface PortPollerDeps {
  list(): Promise<PortRecord[]>;
  /** True while a connection is open: the list is left alone then. */
  isOpen(): boolean;
  /** The signature of the list the entries were built from last. */
  lastSignature(): string;
  rebuild(list: PortRecord[]): void;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (handle: unknown) => void;
}

export class PortPoller {
  private timer: unknown = null;
  private pending = false;

  constructor(private readonly d: PortPollerDeps) {}

  start(ms = PORT_REFRESH_MS): void {
    this.stop();
    this.timer = (this.d.setInterval ?? setInterval)(() => void this.tick(), ms);
  }

  stop(): void {
    if (this.timer !== null) (this.d.clearInterval ?? ((h) => clearInterval(h as ReturnType<typeof setInterval>)))(this.timer);
    this.timer = null;
  }

  /** One refresh; resolves when it has run (or was skipped). */
  async tick(): Promise<void> {
    if (this.d.isOpen() || this.pending) return;
    this.pending = true;
    try {
      const list = await this.d.list();
      // The connection may have opened while the list was coming.
      if (!this.d.isOpen() && listSignature(list) !== this.d.lastSignature()) this.d.rebuild(list);
    } catch {
      // The next tick tries again; the menu shows listing failures when opened.
    } finally {
      this.pending = false;
    }
  }
}
