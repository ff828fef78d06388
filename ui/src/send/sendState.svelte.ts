// The send panel's page-wide state and its controller, shared by the send
// area (input, button, presets) and the send settings section. Built once by
// the composition root on the terminal's state.

import type { TerminalHost } from '../receive/host';
import type { Terminal } from '../services/terminal.svelte';
import { SendController } from './sendController';
import { clampInterval, convertInputForHexMode } from './sendData';
import { loadPresets, savePresets, type Preset } from './presets';

export type SendState = ReturnType<typeof createSendState>;

export function createSendState(host: TerminalHost, terminal: Terminal, storage: Storage | undefined) {
  const t = (key: string, fallback?: string, ...args: unknown[]) => host.translate(key, fallback, ...args);
  const { disconnectHooks, plugins, saveSettings, settings, status, writeSendLine, writeSystemLine } = terminal;
  const send = $state({
    input: '',
    autoChecked: false,
    autoSending: false,
    presets: loadPresets(storage ?? { getItem: () => null }) as Preset[],
  });

  const sendController = new SendController({
    isOpen: () => status.connected,
    write: (b) => host.serial.write(b),
    autoStart: (b, i, id) => host.serial.autoStart(b, i, id),
    autoStop: () => host.serial.autoStop(),
    onAuto: (h) => host.serial.onAuto(h),
    options: () => ({
      hex: settings.hexMode,
      addChecksum: settings.addChecksum,
      checksumType: settings.checksumType,
      appendNewline: settings.appendNewline,
      newlineType: settings.newlineType,
      echoTx: settings.echoTx,
    }),
    input: () => send.input,
    interval: () => {
      const v = clampInterval(settings.autoSendInterval);
      settings.autoSendInterval = String(v);
      return v;
    },
    autoChecked: () => send.autoChecked,
    setAutoChecked: (on) => (send.autoChecked = on),
    setAutoSending: (on) => (send.autoSending = on),
    toastWarning: (key) => host.showToast(t(key), 'warning'),
    toastSendFailed: (m) => host.showToast(t('toast.sendFailed', undefined, m), 'error'),
    writeSendLine,
    writeSystemLine,
    addTx: (n) => host.counters.addTx(n),
    streamTx: (bytes, at) => plugins.streamTx?.(bytes, at),
    label: (key) => t(key),
    presetLabel: (n) => t('sys.txN', undefined, n),
  });

  // A closed port stops auto-send and clears its box.
  disconnectHooks.add(() => sendController.stopAutoSend(false));

  /** The send button and the send shortcut. */
  function sendNow(): void {
    sendController.sendNow();
  }

  /** The one write path, shared with device data editing. */
  function writeBytes(bytes: Uint8Array, onSuccess: () => void, onFailure: (err: unknown) => void): void {
    sendController.writeBytes(bytes, onSuccess, onFailure);
  }

  /** A setting that changes the bytes: saved, and a running auto-send restarts. */
  function sendSettingChanged(): void {
    saveSettings();
    sendController.inputChanged();
  }

  function hexModeChanged(): void {
    const converted = convertInputForHexMode(send.input, settings.hexMode);
    if (converted !== null) send.input = converted;
    sendSettingChanged();
  }

  function intervalCommitted(): void {
    settings.autoSendInterval = String(clampInterval(settings.autoSendInterval));
    saveSettings();
    sendController.intervalCommitted();
  }

  function presetsEdited(): void {
    if (storage) savePresets(send.presets, storage);
  }

  return { send, sendController, sendNow, writeBytes, sendSettingChanged, hexModeChanged, intervalCommitted, presetsEdited };
}
