// The page's data stream store, connected to the receive path, the send
// panel, the status-bar toggle, the chart's protocol and the preferences.
// Built once by the composition root.
import type { Readable, Writable } from 'svelte/store';
import { isWaveProtocol } from '../bridge/types';
import type { PreferencesStore } from '../prefs/store';
import { readStoredObject } from '../storage/storage';
import type { TerminalPlugins } from '../services/terminal.svelte';
import { loadStored, STORAGE_KEY, StreamStore } from './streamStore.svelte';

export interface DataStreamDeps {
  storage: Storage;
  preferences: Pick<PreferencesStore, 'get' | 'values'>;
  /** Where the receive path and the send panel hand their bytes. */
  plugins: TerminalPlugins;
  /** The status-bar button's state. */
  open: Writable<boolean>;
  /** The chart's snapshots, for the waveform protocol. */
  chart: Readable<{ summary: { protocol: string } }>;
}

export function createDataStream({ storage, preferences, plugins, open, chart }: DataStreamDeps): StreamStore {
  const streamStore = new StreamStore(loadStored(readStoredObject(storage, STORAGE_KEY)), {
    save: (s) => storage.setItem(STORAGE_KEY, JSON.stringify(s)),
    decimals: () => preferences.get().readoutDecimals,
    // The status-bar button and the store agree on whether the panel is shown.
    shown: (shown) => open.set(shown),
  });

  plugins.stream = {
    bytes: (data) => streamStore.feed(data),
    frame: (data) => streamStore.add('rx', data),
    resync: () => streamStore.resync(),
    clear: () => streamStore.clear(),
  };
  plugins.streamTx = (bytes, at) => streamStore.add('tx', bytes, at);

  open.set(streamStore.open);
  open.subscribe((shown) => streamStore.toggle(shown));

  chart.subscribe((snap) => {
    const mode = snap.summary.protocol;
    if (isWaveProtocol(mode)) streamStore.setMode(mode);
  });

  let decimals = preferences.get().readoutDecimals;
  preferences.values.subscribe((v) => {
    if (v.readoutDecimals === decimals) return;
    decimals = v.readoutDecimals;
    if (streamStore.parse && streamStore.filtering) streamStore.restartScan();
  });
  return streamStore;
}
