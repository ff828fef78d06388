// The composition root's graphs built over fakes: a real bridge on a scripted
// IPC, a memory storage, and for the workspace alone fixed preferences and a
// chart snapshot store the test can drive; for the whole page, fake browser
// hooks (timers the test advances, help documents from a table).
import { writable } from 'svelte/store';
import { CoreBridge } from '../../src/bridge/coreBridge';
import { TrafficCounters } from '../../src/bridge/traffic';
import { lookup } from '../../src/i18n/locale';
import { DEFAULT_PREFERENCES } from '../../src/prefs/preferences';
import { createPage, createWorkspace, type PageEnvironment } from '../../src/services/root';
import type { ShortcutKeyEvent } from '../../src/shortcuts/store';
import { StorageKeys } from '../../src/storage/keys';
import { MemoryStorage } from '../../src/storage/memoryStorage';
import { FakeIpc } from './fakeIpc';

export function buildWorkspace(stored: Record<string, string> = {}) {
  const ipc = new FakeIpc();
  const bridge = new CoreBridge(ipc);
  const storage = new MemoryStorage();
  for (const [key, value] of Object.entries(stored)) storage.setItem(key, value);
  const counters = new TrafficCounters((run) => run());
  const chart = writable({ summary: { protocol: 'auto' } });
  const toasts: { text: string; kind: string }[] = [];
  const protocolRequests: string[] = [];
  const workspace = createWorkspace({
    bridge,
    counters,
    storage,
    preferences: { get: () => ({ ...DEFAULT_PREFERENCES }), values: writable({ ...DEFAULT_PREFERENCES }) },
    showToast: (text, kind) => toasts.push({ text, kind }),
    translate: (key, _fallback, ...args) => lookup('zh', key, ...args),
    chart,
    setChartProtocol: async (mode) => protocolRequests.push(mode),
    dataStreamOpen: writable(false),
  });
  return { workspace, ipc, storage, counters, chart, toasts, protocolRequests };
}

/** Timers that run only when the test advances the clock. */
export class FakeTimers {
  private now = 0;
  private nextId = 1;
  private readonly pending = new Map<number, { at: number; cb: () => void }>();

  set(cb: () => void, ms: number): unknown {
    const id = this.nextId++;
    this.pending.set(id, { at: this.now + ms, cb });
    return id;
  }

  clear(handle: unknown): void {
    this.pending.delete(handle as number);
  }

  /** Moves the clock on, running every timer that falls due on the way in time order. */
  advance(ms: number): void {
    const end = this.now + ms;
    for (;;) {
      const due = [...this.pending].filter(([, t]) => t.at <= end).sort(([, a], [, b]) => a.at - b.at)[0];
      if (!due) break;
      this.pending.delete(due[0]);
      this.now = due[1].at;
      due[1].cb();
    }
    this.now = end;
  }
}

/** The page-wide graph (services/root.ts createPage) over fakes: the key listener the shortcuts install is kept for the test to press. */
export function buildPage(stored: Record<string, string | null> = {}, helpTexts: Record<string, string> = {}) {
  const ipc = new FakeIpc();
  const bridge = new CoreBridge(ipc);
  const storage = new MemoryStorage();
  // The welcome has been completed unless the test says otherwise (null leaves a key out).
  for (const [key, value] of Object.entries({ [StorageKeys.welcomeCompleted]: 'done', ...stored })) {
    if (value !== null) storage.setItem(key, value);
  }
  const variables: Record<string, string> = {};
  const timers = new FakeTimers();
  const fetched: string[] = [];
  const keys: { listener: ((e: ShortcutKeyEvent) => void) | null } = { listener: null };
  const environment: PageEnvironment = {
    prefs: {
      prefersDark: () => false,
      browserLanguage: () => 'en-US',
      setDensity: () => undefined,
      setLocale: () => undefined,
      logConfigure: async () => undefined,
      setReconnect: async () => undefined,
      onSystemChange: () => () => undefined,
    },
    appearance: {
      theme: { setBodyTheme: () => undefined, readVariable: () => '', notifyCore: async () => undefined },
      setVariables: (v) => Object.assign(variables, v),
    },
    chartClock: { now: () => 0, requestFrame: () => 0, cancelFrame: () => undefined, reducedMotion: () => true, pageHidden: () => false },
    timers,
    async fetch(url) {
      fetched.push(url);
      const text = helpTexts[url];
      return { ok: text !== undefined, status: text === undefined ? 404 : 200, text: async () => text ?? '' };
    },
    shortcuts: {
      install(onKey) {
        keys.listener = onKey;
        return () => (keys.listener = null);
      },
    },
    focusUsesKeys: () => false,
  };
  const page = createPage({
    bridge,
    storage,
    environment,
    translate: (key, _fallback, ...args) => lookup('zh', key, ...args),
    language: () => 'en',
  });
  /** A key press as the window's listener sees it ("Mod" is Control). */
  function press(key: string, mod = true): boolean {
    let stopped = false;
    keys.listener?.({
      key,
      ctrlKey: mod,
      metaKey: false,
      altKey: false,
      shiftKey: false,
      repeat: false,
      isComposing: false,
      preventDefault: () => (stopped = true),
      stopImmediatePropagation: () => undefined,
    });
    return stopped;
  }
  return { page, ipc, storage, variables, timers, fetched, press };
}
