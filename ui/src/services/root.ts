// The interface's composition root: builds the page's services in one fixed
// order from what the page provides (bridge, storage, the browser's hooks).
// main.ts calls createPage once the stored data is restored, App.svelte hands
// the result to the components through context; a test builds the same graph
// with fakes.
import { writable, type Readable, type Writable } from 'svelte/store';
import { ConfirmController } from '../bridge/confirm';
import type { CoreBridge } from '../bridge/coreBridge';
import { ToastQueue, type ToastKind, type ToastTimers } from '../bridge/toast';
import { TrafficCounters } from '../bridge/traffic';
import type { AnimatorClock } from '../chart/animator';
import { createChart, type Chart } from '../chart';
import { createDataStream } from '../datastream';
import type { StreamStore } from '../datastream/streamStore.svelte';
import { createDeviceDataEditor } from '../devicedata/service';
import type { DeviceDataEditor } from '../devicedata/deviceDataEditor';
import { createFilters, type Filters } from '../filters';
import type { FetchLike } from '../help/documents';
import { HelpController } from '../help/helpController';
import { isWelcomeDue } from '../help/welcome';
import { PreferencesStore, type PrefsEnvironment } from '../prefs/store';
import { createCapture, type Capture } from '../receive/capture.svelte';
import { createTerminalHost, type PageTerminalHost, type TerminalHost } from '../receive/host';
import { createSendState, type SendState } from '../send/sendState.svelte';
import { createShortcuts, type ShortcutStore } from '../shortcuts';
import type { ShortcutEnvironment } from '../shortcuts/store';
import { createUpdates, type UpdateStore } from '../update';
import { createAppearance, type Appearance, type AppearanceDom } from './appearance';
import { createConnection, type Connection } from './connection.svelte';
import { StreamFilterFocus } from './filterFocus';
import { StartupSequence } from './startup';
import { WorkspaceTabs } from './tabs';
import { createTerminal, type Terminal } from './terminal.svelte';

export interface WorkspaceDeps {
  bridge: Pick<CoreBridge, 'serial' | 'wave' | 'dialog'>;
  counters: TerminalHost['counters'];
  /** The page's storage (a memory storage when the page has none). */
  storage: Storage;
  preferences: Pick<PreferencesStore, 'get' | 'values'>;
  showToast(text: string, kind: ToastKind): void;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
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
  connection: Connection;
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
  const connection = createConnection(host, terminal);
  terminal.actions.toggleConnection = connection.toggle;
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
  return { host, terminal, connection, send, dataStream, filters, deviceData };
}

/** What the page's services reach outside themselves (services/browser.ts builds the browser's). */
export interface PageEnvironment {
  prefs: PrefsEnvironment;
  appearance: AppearanceDom;
  chartClock: AnimatorClock;
  /** The toasts' timers. */
  timers: ToastTimers;
  /** Fetches the help documents. */
  fetch: FetchLike;
  /** Installs the page-wide key listeners; null installs none. */
  shortcuts: ShortcutEnvironment | null;
  /** The focus is in a field or on a control that uses plain keys itself. */
  focusUsesKeys(): boolean;
}

export interface PageDeps {
  bridge: CoreBridge;
  /** The page's storage (a memory storage when the page has none), already restored and migrated. */
  storage: Storage;
  environment: PageEnvironment;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
  language(): 'zh' | 'en';
}

export interface Page {
  bridge: CoreBridge;
  storage: Storage;
  /** Bytes sent, bytes received and frames counted since the last reset. */
  counters: TrafficCounters;
  toasts: ToastQueue;
  /** The in-page confirmation box (shortcuts are off while it is up). */
  confirm: ConfirmController;
  preferences: PreferencesStore;
  appearance: Appearance;
  chart: Chart;
  /** Set while the welcome screen is shown (from the start when it is due): shortcuts are off then. */
  welcomeShown: Writable<boolean>;
  shortcuts: ShortcutStore;
  capture: Capture;
  updates: UpdateStore;
  /** The help tab's article in the current language. */
  help: HelpController;
  tabs: WorkspaceTabs;
  startup: StartupSequence;
  /** Whether the data stream panel is open (the status-bar button shows it pressed). */
  dataStreamOpen: Writable<boolean>;
  streamFilterFocus: StreamFilterFocus;
  workspace: Workspace;
}

export function createPage(deps: PageDeps): Page {
  const { bridge, storage, environment, translate } = deps;
  const counters = new TrafficCounters();
  const toasts = new ToastQueue(environment.timers);
  const showToast = (text: string, kind: ToastKind): void => toasts.show(text, kind);
  const confirm = new ConfirmController();
  const preferences = new PreferencesStore(storage, environment.prefs);
  const appearance = createAppearance({
    storage,
    preferences,
    confirm: (options) => confirm.request(options),
    dom: environment.appearance,
    showToast,
    translate,
    language: deps.language,
  });
  const chart = createChart(bridge, environment.chartClock);
  const welcomeShown = writable(isWelcomeDue(storage));
  const shortcuts = createShortcuts({
    storage,
    welcomeShown,
    settingsOpen: preferences.open,
    confirmOpen: () => confirm.isOpen(),
    focusUsesKeys: environment.focusUsesKeys,
    environment: environment.shortcuts,
  });
  const capture = createCapture({ bridge: bridge.capture, showToast, translate });
  const updates = createUpdates(bridge);
  const help = new HelpController(environment.fetch);
  const dataStreamOpen = writable(false);
  const workspace = createWorkspace({
    bridge,
    counters,
    storage,
    preferences,
    showToast,
    translate,
    chart: chart.state,
    setChartProtocol: (mode) => chart.actions.protocol(mode),
    dataStreamOpen,
  });
  return {
    bridge,
    storage,
    counters,
    toasts,
    confirm,
    preferences,
    appearance,
    chart,
    welcomeShown,
    shortcuts,
    capture,
    updates,
    help,
    tabs: new WorkspaceTabs(),
    startup: new StartupSequence(),
    dataStreamOpen,
    streamFilterFocus: new StreamFilterFocus(),
    workspace,
  };
}
