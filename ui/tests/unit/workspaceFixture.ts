// The workspace graph of the composition root, built over fakes: a real
// bridge on a scripted IPC, a memory storage, fixed preferences and a chart
// snapshot store the test can drive.
import { writable } from 'svelte/store';
import { CoreBridge } from '../../src/bridge/coreBridge';
import { TrafficCounters } from '../../src/bridge/traffic';
import { DEFAULT_PREFERENCES } from '../../src/prefs/preferences';
import { createWorkspace } from '../../src/services/root';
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
    translate: (key, fallback, ...args) => args.reduce<string>((s, a, i) => s.replace(`{${i}}`, String(a)), fallback),
    chart,
    setChartProtocol: async (mode) => protocolRequests.push(mode),
    dataStreamOpen: writable(false),
  });
  return { workspace, ipc, storage, counters, chart, toasts, protocolRequests };
}
