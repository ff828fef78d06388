// Toast queue: a toast stays 3000 ms, then fades for 300 ms and is removed.
// At most three are on screen; a fourth makes the oldest start fading at once.
// The page has one, built by the composition root (services/root.ts).
import { writable, type Readable } from 'svelte/store';

export type ToastKind = 'info' | 'success' | 'warning' | 'error';

export interface Toast {
  id: number;
  text: string;
  kind: ToastKind;
  leaving: boolean;
}

export const TOAST_SHOW_MS = 3000;
export const TOAST_FADE_MS = 300;
export const TOAST_MAX = 3;

/** The clock a toast queue runs on (the page's timers, or a test's). */
export interface ToastTimers {
  set(cb: () => void, ms: number): unknown;
  clear(handle: unknown): void;
}

export const realTimers: ToastTimers = {
  set: (cb, ms) => setTimeout(cb, ms),
  clear: (h) => clearTimeout(h as ReturnType<typeof setTimeout>),
};

export class ToastQueue {
  private items: Toast[] = [];
  private nextId = 1;
  private readonly timers = new Map<number, unknown>();
  private readonly store = writable<Toast[]>([]);
  readonly toasts: Readable<Toast[]> = { subscribe: this.store.subscribe };

  constructor(private readonly clock: ToastTimers = realTimers) {}

  show(text: string, kind: ToastKind = 'info'): void {
    const toast: Toast = { id: this.nextId++, text: String(text), kind, leaving: false };
    this.items = [...this.items, toast];
    this.arm(toast.id, TOAST_SHOW_MS, () => this.fade(toast.id));
    // Fade the oldest ones that exceed the on-screen limit.
    const staying = this.items.filter((t) => !t.leaving);
    for (const t of staying.slice(0, Math.max(0, staying.length - TOAST_MAX))) this.fade(t.id);
    this.publish();
  }

  /** The pointer rests on a toast: it stays until released (long advice needs reading time). */
  hold(id: number): void {
    const toast = this.items.find((t) => t.id === id);
    if (!toast || toast.leaving) return;
    const timer = this.timers.get(id);
    if (timer !== undefined) this.clock.clear(timer);
    this.timers.delete(id);
  }

  /** The pointer left: the toast stays its full time again, counted from now. */
  release(id: number): void {
    const toast = this.items.find((t) => t.id === id);
    if (!toast || toast.leaving) return;
    this.arm(id, TOAST_SHOW_MS, () => this.fade(id));
  }

  /** Toasts still on screen (fading ones included). */
  current(): readonly Toast[] {
    return this.items;
  }

  private fade(id: number): void {
    const toast = this.items.find((t) => t.id === id);
    if (!toast || toast.leaving) return;
    this.items = this.items.map((t) => (t.id === id ? { ...t, leaving: true } : t));
    this.arm(id, TOAST_FADE_MS, () => this.remove(id));
    this.publish();
  }

  private remove(id: number): void {
    this.timers.delete(id);
    this.items = this.items.filter((t) => t.id !== id);
    this.publish();
  }

  private arm(id: number, ms: number, cb: () => void): void {
    const old = this.timers.get(id);
    if (old !== undefined) this.clock.clear(old);
    this.timers.set(id, this.clock.set(cb, ms));
  }

  private publish(): void {
    this.store.set(this.items);
  }
}

/** Toasts keep this far from the area's right edge (clear of its scroll bar) and bottom (clear of the chart's overview strip). */
export const TOAST_INSET = { right: 24, bottom: 56 };

/**
 * Where the toast stack sits, as distances from the window's right and bottom
 * edges: at the bottom right of the page area (the receive text or the plot),
 * so no toolbar, search button or send control is covered. Without an area
 * (the welcome screen), above the status bar.
 */
export function toastCorner(area: { right: number; bottom: number } | null, viewport: { width: number; height: number }): { right: number; bottom: number } {
  if (!area) return { right: 16, bottom: 40 };
  return {
    right: Math.max(0, viewport.width - area.right) + TOAST_INSET.right,
    bottom: Math.max(0, viewport.height - area.bottom) + TOAST_INSET.bottom,
  };
}
