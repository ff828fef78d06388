// The interface's composition root: builds the workspace's services in one
// fixed order from what the page provides (bridge, storage, preferences, the
// chart's state). App.svelte calls it once and hands the result to the
// components through context; a test builds the same graph with fakes.
import type { Readable, Writable } from 'svelte/store';
import type { CoreBridge } from '../bridge/coreBridge';
import type { ToastKind } from '../bridge/toast';
import { createDataStream } from '../datastream';
import type { StreamStore } from '../datastream/streamStore';
import { createDeviceDataEditor } from '../devicedata/service';
import type { DeviceDataEditor } from '../devicedata/deviceDataEditor';
import { createFilters, type Filters } from '../filters';
import type { PreferencesStore } from '../prefs/store';
import { createTerminalHost, type PageTerminalHost, type TerminalHost } from '../receive/host';
import { createSendState, type SendState } from '../send/sendState.svelte';
import { createTerminal, type Terminal } from './terminal.svelte';

export interface WorkspaceDeps {
  bridge: Pick<CoreBridge, 'serial' | 'wave' | 'dialog'>;
  counters: TerminalHost['counters'];
  /** The page's storage (a memory storage when the page has none). */
  storage: Storage;
  preferences: Pick<PreferencesStore, 'get' | 'values'>;
  showToast(text: string, kind: ToastKind): void;
  translate(key: string, fallback: string, ...args: unknown[]): string;
  /** The chart's snapshots; the chart's state owns the waveform protocol. */
  chart: Readable<{ summary: { protocol: string } }>;
  /** Asks the chart to change the waveform protocol. */
  setChartProtocol(mode: string): Promise<unknown>;
  /** Whether the data stream panel is shown (the status-bar button). */
  dataStreamOpen: Writable<boolean>;
}

export interface Workspace {
  host: PageTerminalHost;
  terminal: Terminal;
  send: SendState;
  dataStream: StreamStore;
  filters: Filters;
  deviceData: DeviceDataEditor;
}

export function createWorkspace(deps: WorkspaceDeps): Workspace {
  const host = createTerminalHost({
    bridge: deps.bridge,
    counters: deps.counters,
    showToast: deps.showToast,
    translate: deps.translate,
    chartProtocol: (listener) => deps.chart.subscribe((snapshot) => listener(snapshot.summary.protocol)),
    setChartProtocol: deps.setChartProtocol,
  });
  const terminal = createTerminal({ host, storage: deps.storage });
  const send = createSendState(host, terminal, deps.storage);
  const dataStream = createDataStream({
    storage: deps.storage,
    preferences: deps.preferences,
    plugins: terminal.plugins,
    open: deps.dataStreamOpen,
    chart: deps.chart,
  });
  const filters = createFilters(terminal.receiveLog);
  const deviceData = createDeviceDataEditor(host, terminal, send);
  return { host, terminal, send, dataStream, filters, deviceData };
}
