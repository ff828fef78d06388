// Capture to file from the interface's side: choosing the file, starting and
// stopping, the byte count shown while it runs (asked once a second), and the
// toast when the core ends a capture because the file could not be written.

import type { CaptureFormat, CaptureStatus } from '../bridge/types';

export interface CaptureBridge {
  choosePath(format: CaptureFormat): Promise<string | null>;
  start(path: string | null, format: CaptureFormat): Promise<string>;
  stop(): Promise<{ path: string | null; bytes: number }>;
  status(): Promise<CaptureStatus>;
  onError(handler: (detail: string) => void): () => void;
}

export interface CaptureView {
  active: boolean;
  path: string | null;
  bytes: number;
}

export interface CaptureDeps {
  bridge: CaptureBridge;
  show(view: CaptureView): void;
  toast(text: string, kind: 'info' | 'success' | 'error'): void;
  text(key: string, ...args: unknown[]): string;
  setInterval?: (fn: () => void, ms: number) => unknown;
  clearInterval?: (h: unknown) => void;
}

const STATUS_MS = 1000;

/** "1.5 KiB"-style sizes for the status bar. */
export function byteSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ['KiB', 'MiB', 'GiB', 'TiB'];
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${value < 10 ? value.toFixed(1) : Math.round(value)} ${units[unit]}`;
}

function messageOf(err: unknown): string {
  return String((err as { message?: unknown })?.message ?? err);
}

export class CaptureController {
  view: CaptureView = { active: false, path: null, bytes: 0 };
  private busy = false;
  private timer: unknown = null;

  constructor(private readonly d: CaptureDeps) {
    d.bridge.onError((detail) => {
      this.ended({ active: false, path: this.view.path, bytes: this.view.bytes });
      d.toast(d.text('toast.capture.error', detail), 'error');
    });
  }

  /** A capture the core still runs (the page was reloaded) shows again. */
  async refresh(): Promise<void> {
    try {
      const s = await this.d.bridge.status();
      if (s.active) this.running(s);
      else this.ended(s);
    } catch (err) {
      console.warn('[capture] status failed:', err);
    }
  }

  async start(format: CaptureFormat): Promise<void> {
    if (this.busy || this.view.active) return;
    this.busy = true;
    try {
      const chosen = await this.d.bridge.choosePath(format);
      if (chosen === null) return; // cancelled
      const path = await this.d.bridge.start(chosen, format);
      this.running({ active: true, path, bytes: 0 });
      this.d.toast(this.d.text('toast.capture.started', path), 'info');
    } catch (err) {
      this.d.toast(messageOf(err), 'error');
    } finally {
      this.busy = false;
    }
  }

  async stop(): Promise<void> {
    if (this.busy || !this.view.active) return;
    this.busy = true;
    try {
      const r = await this.d.bridge.stop();
      this.ended({ active: false, path: r.path, bytes: r.bytes });
      if (r.path) this.d.toast(this.d.text('toast.capture.saved', r.bytes, r.path), 'success');
    } catch (err) {
      this.d.toast(messageOf(err), 'error');
    } finally {
      this.busy = false;
    }
  }

  toggle(format: CaptureFormat): Promise<void> {
    return this.view.active ? this.stop() : this.start(format);
  }

  private running(view: CaptureView): void {
    this.set(view);
    if (this.timer !== null) return;
    this.timer = (this.d.setInterval ?? setInterval)(() => void this.poll(), STATUS_MS);
  }

  private ended(view: CaptureView): void {
    if (this.timer !== null) (this.d.clearInterval ?? ((h) => clearInterval(h as number)))(this.timer);
    this.timer = null;
    this.set({ ...view, active: false });
  }

  private async poll(): Promise<void> {
    try {
      const s = await this.d.bridge.status();
      if (!this.view.active) return;
      if (s.active) this.set(s);
      else this.ended(s);
    } catch {
      // The next tick asks again.
    }
  }

  private set(view: CaptureView): void {
    this.view = view;
    this.d.show(view);
  }
}
