// The page's data stream store, connected to the receive path, the send
// panel, the status-bar toggle, the chart's protocol and the preferences.
import { get } from 'svelte/store';
import { plugins } from '../receive/terminal.svelte';
import { chartState } from '../chart';
import { dataStreamOpen } from '../services/dataStreamOpen';
import { preferences, storage } from '../services/services';
import { readStoredObject } from '../storage/storage';
import { isWaveProtocol } from '../bridge/types';
import { loadStored, STORAGE_KEY, StreamStore } from './streamStore';

export const streamStore = new StreamStore(loadStored(readStoredObject(storage, STORAGE_KEY)), {
  save: (s) => storage.setItem(STORAGE_KEY, JSON.stringify(s)),
  decimals: () => preferences.get().readoutDecimals,
});

plugins.stream = {
  bytes: (data) => streamStore.feed(data),
  frame: (data) => streamStore.add('rx', data),
  resync: () => streamStore.resync(),
  clear: () => streamStore.clear(),
};
plugins.streamTx = (bytes, at) => streamStore.add('tx', bytes, at);

// The status-bar button and the store agree on whether the panel is shown.
dataStreamOpen.set(streamStore.open);
dataStreamOpen.subscribe((open) => streamStore.toggle(open));
streamStore.onChange(() => {
  if (get(dataStreamOpen) !== streamStore.open) dataStreamOpen.set(streamStore.open);
});

chartState.subscribe((snap) => {
  const mode = snap.summary.protocol;
  if (isWaveProtocol(mode)) streamStore.setMode(mode);
});

let decimals = preferences.get().readoutDecimals;
preferences.values.subscribe((v) => {
  if (v.readoutDecimals === decimals) return;
  decimals = v.readoutDecimals;
  if (streamStore.parse && streamStore.filtering) streamStore.restartScan();
});
