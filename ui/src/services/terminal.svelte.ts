// The terminal workspace's shared state: the stored settings record, the
// receive log, the decoder, frame assembly and the connection status that the
// connection panel, receive view, framing settings and send panel share.
// Built once by the composition root (services/root.ts); nothing here runs on
// import.

import type { TerminalHost } from '../receive/host';
import { toInterfaceError } from '../bridge/errors';
import { ReceiveLog } from '../receive/receiveLog';
import { buildSaveText, readMaxChars, readMaxFrames, type ReceiveRecord } from '../receive/records';
import { createDecoder, DEFAULT_ENCODING } from '../receive/encodings';
import { redecodeHistory } from '../receive/redecode';
import { saveFileName } from '../receive/clock';
import { mergeStoredObject, readStoredObject } from '../storage/storage';
import {
  loadWorkspaceSettings,
  SETTINGS_DEFAULTS,
  SETTINGS_KEY,
  storedLastPort,
  storedNetConfig,
  type NetFields,
  type WorkspaceSettings,
} from '../receive/workspaceSettings';
import { FrameAssembler, type ScriptHook, type StreamHook } from '../framing/frameAssembler';
import type { ReceiveItem } from '../bridge/types';
import { FramingControl } from '../framing/framingControl';
import { normalizeMode, type FrameMode } from '../framing/frameRule';
import { storedRecentPorts } from '../connection/portEntries';

/** Plug-in points for the frame-script runner and the data stream table. */
export interface TerminalPlugins {
  script?: ScriptHook & { setMode(on: boolean): void };
  stream?: StreamHook;
  streamTx?: (bytes: Uint8Array, at: number) => void;
}

/** Workspace actions for keyboard shortcuts and other panels. */
export interface TerminalActions {
  /** The connection's toggle, filled in by the composition root once the connection is built. */
  toggleConnection: () => Promise<void>;
  clearReceiveData: () => void;
}

export interface TerminalDeps {
  host: TerminalHost;
  /** The page's storage; undefined when the page has none (nothing is saved then). */
  storage: Storage | undefined;
}

export type Terminal = ReturnType<typeof createTerminal>;

/** Builds the terminal state and applies the stored encoding and framing rule. */
export function createTerminal({ host, storage }: TerminalDeps) {
  const t = (key: string, fallback?: string, ...args: unknown[]) => host.translate(key, fallback, ...args);
  const hasStorage = storage !== undefined;
  const stored = storage ? readStoredObject(storage, SETTINGS_KEY) : {};

  function merge(fields: Record<string, unknown>): void {
    if (!storage) return;
    try {
      mergeStoredObject(storage, SETTINGS_KEY, fields);
    } catch (err) {
      console.warn('[settings] saving the workspace settings failed:', err);
    }
  }

  const settings: WorkspaceSettings = $state(loadWorkspaceSettings(stored));

  const storedPort = {
    lastPort: storedLastPort(stored),
    netConfig: storedNetConfig(stored),
    /** Port paths the user typed, most recent first. */
    recentPorts: storedRecentPorts(stored),
  };

  /** The connection status, held here once: the connection panel writes it; the status bar, send and receive panels read it. */
  const status = $state({
    connected: false,
    /** The core is retrying a lost link (the connection still counts as open). */
    reconnecting: false,
    /** The opened address, else the selected entry ('' for none). */
    port: '',
    /** Device name or description of the opened entry. */
    deviceName: '',
    /** Baud rate text ('' for network entries). */
    baud: '',
    encoding: DEFAULT_ENCODING,
    tailTip: '',
  });

  /** The composition root fills in `toggleConnection` once the connection is built. */
  const actions: TerminalActions = {
    toggleConnection: async () => undefined,
    clearReceiveData: () => clearReceiveData(),
  };

  /** Hooks run when the connection ends (auto-send stops and clears its box). */
  const disconnectHooks = new Set<() => void>();

  const receiveLog = new ReceiveLog();

  let decoder: TextDecoder = createDecoder(DEFAULT_ENCODING)!;

  const plugins: TerminalPlugins = {};

  const assembler: FrameAssembler = new FrameAssembler({
    mode: (): { autoFrame: boolean; frameMode: FrameMode; hexDisplay: boolean } => ({
      autoFrame: framing.autoFrame,
      frameMode: framing.frameMode,
      hexDisplay: framing.hexDisplay,
    }),
    chartProtocol: () => host.chartProtocol(),
    decoder: () => decoder,
    pushRecords: (r) => receiveLog.pushReceiveRecords(r),
    keepHidden: (r) => receiveLog.history.push(r),
    writeSystemLine: (text) => receiveLog.writeSystemLine(text),
    tailDetectedLine: (label) => `${t('sys.frameTail', undefined, label)}\n`,
    onTailAnnounced: (label) => (status.tailTip = t('rx.frameMode.detected', undefined, label)),
    addRx: (n) => host.counters.addRx(n),
    addFrames: (n) => host.counters.addFrames(n),
    get script() {
      return plugins.script;
    },
    get stream() {
      return plugins.stream;
    },
  });

  const framing: FramingControl = new FramingControl({
    assembler,
    configureFraming: (timeoutMs, rule, generation) => host.serial.configureFraming(timeoutMs, rule, generation),
    warnInvalid: () => host.showToast(t('rx.frameRule.invalid'), 'warning'),
    scriptMode: (on) => plugins.script?.setMode(on),
  });

  function writeSystemLine(text: string): void {
    receiveLog.writeSystemLine(text);
  }

  function writeSendLine(text: string, at?: number): void {
    receiveLog.writeSendLine(text, at);
  }

  function pushReceiveRecords(records: ReceiveRecord[]): void {
    receiveLog.pushReceiveRecords(records);
  }

  function handleReceiveItem(bytes: Uint8Array, item: ReceiveItem): void {
    assembler.handleReceiveItem(bytes, item);
  }

  /**
   * Received bytes the host dropped because the page fell behind: the receive
   * counter still counts them and the view says how many are missing.
   */
  function handleOverrun(bytes: number): void {
    host.counters.addRx(bytes);
    receiveLog.writeSystemLine(`${t('sys.overrun', undefined, bytes)}\n`);
  }

  /** Saves every listed control, the encoding and the selected port into the stored record. */
  function saveSettings(selectedPort?: string | null): void {
    if (!hasStorage) return;
    const fields: Record<string, unknown> = {};
    for (const key of Object.keys(SETTINGS_DEFAULTS)) fields[key] = settings[key as keyof WorkspaceSettings];
    fields.encoding = status.encoding;
    const port = selectedPort || storedPort.lastPort;
    if (port) {
      fields.lastPort = port;
      storedPort.lastPort = port;
    }
    merge(fields);
  }

  /** Stores the recent list of typed port paths. */
  function saveRecentPorts(recent: string[]): void {
    storedPort.recentPorts = recent;
    merge({ recentPorts: recent });
  }

  /** Stores one connection kind's network fields. */
  function saveNetFields(kind: string, f: NetFields): void {
    storedPort.netConfig = { ...storedPort.netConfig, [kind]: { ...f } };
    merge({ netConfig: storedPort.netConfig });
  }

  /** Reads the controls and applies framing, display and limits. */
  function applyReceiveSettings(): void {
    const hexChanged = framing.hexDisplay !== settings.hexDisplay;
    settings.frameTimeout = framing.apply(settings);
    receiveLog.maxFrames = readMaxFrames(settings.bufferMaxFrames);
    receiveLog.maxChars = readMaxChars(settings.bufferMaxChars);
    if (receiveLog.timestamps !== settings.showTimestamp || hexChanged) {
      receiveLog.timestamps = settings.showTimestamp;
      receiveLog.rebuild();
    }
  }

  /** Switches the decoder and decodes the history again. False when not supported. */
  function setReceiveEncoding(label: string, save = true): boolean {
    const next = createDecoder(label);
    if (!next) {
      host.showToast(t('toast.encUnsupported', undefined, label), 'error');
      return false;
    }
    decoder = next;
    const open = assembler.frameOpen && assembler.hasOutput;
    const lastChar = redecodeHistory(receiveLog.history, decoder, open);
    if (open && lastChar) assembler.lastChar = lastChar;
    if (assembler.frameOpen && assembler.remainder.length > 0) {
      assembler.redecodedRemainderText = decoder.decode(assembler.remainder, { stream: true });
    }
    status.encoding = label;
    settings.encoding = label;
    receiveLog.rebuild();
    if (save) saveSettings();
    return true;
  }

  function clearReceiveData(): void {
    receiveLog.clear();
    assembler.clear();
    decoder = createDecoder(status.encoding) ?? createDecoder(DEFAULT_ENCODING)!;
  }

  async function saveReceiveData(): Promise<void> {
    const text = buildSaveText(receiveLog.history, receiveLog.timestamps);
    if (text === '') {
      host.showToast(t('toast.saveEmpty'), 'info');
      return;
    }
    try {
      if (await host.saveText(text, saveFileName())) host.showToast(t('toast.saved'), 'info');
    } catch (err) {
      const message = toInterfaceError(err).message;
      host.showToast(t('toast.saveFailed', undefined, message), 'error');
    }
  }

  // Start: the stored encoding (an unsupported one leaves UTF-8 and toasts) and the framing rule.
  settings.frameMode = normalizeMode(settings.frameMode);
  if (settings.encoding !== DEFAULT_ENCODING && !setReceiveEncoding(settings.encoding, false)) {
    settings.encoding = DEFAULT_ENCODING;
  }
  status.encoding = createDecoder(settings.encoding) ? settings.encoding : DEFAULT_ENCODING;
  receiveLog.timestamps = settings.showTimestamp;
  applyReceiveSettings();

  return {
    settings,
    storedPort,
    status,
    actions,
    disconnectHooks,
    receiveLog,
    plugins,
    assembler,
    framing,
    writeSystemLine,
    writeSendLine,
    pushReceiveRecords,
    handleReceiveItem,
    handleOverrun,
    saveSettings,
    saveNetFields,
    saveRecentPorts,
    applyReceiveSettings,
    setReceiveEncoding,
    clearReceiveData,
    saveReceiveData,
  };
}
