// The send panel's page-wide state and its controller, shared by the send
// area (input, button, presets) and the send settings section.

import { host, t } from '../receive/host';
import { disconnectHooks, plugins, saveSettings, settings, status, writeSendLine, writeSystemLine } from '../receive/terminal.svelte';
import { SendController } from './sendController';
import { clampInterval, convertInputForHexMode } from './sendData';
import { loadPresets, savePresets, type Preset } from './presets';

export const send = $state({
  input: '',
  autoChecked: false,
  autoSending: false,
  presets: (typeof localStorage !== 'undefined' ? loadPresets() : loadPresets({ getItem: () => null })) as Preset[],
});

export const sendController = new SendController({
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
  toastSendFailed: (m) => host.showToast(t('toast.sendFailed', '发送失败: {0}', m), 'error'),
  writeSendLine,
  writeSystemLine,
  addTx: (n) => host.counters.addTx(n),
  streamTx: (bytes, at) => plugins.streamTx?.(bytes, at),
  label: (key) => t(key),
  presetLabel: (n) => t('sys.txN', '[发送{0}]', n),
});

// A closed port stops auto-send and clears its box.
disconnectHooks.add(() => sendController.stopAutoSend(false));

/** The send button and the send shortcut. */
export function sendNow(): void {
  sendController.sendNow();
}

/** The one write path, shared with device data editing. */
export function writeBytes(bytes: Uint8Array, onSuccess: () => void, onFailure: (err: unknown) => void): void {
  sendController.writeBytes(bytes, onSuccess, onFailure);
}

/** A setting that changes the bytes: saved, and a running auto-send restarts. */
export function sendSettingChanged(): void {
  saveSettings();
  sendController.inputChanged();
}

export function hexModeChanged(): void {
  const converted = convertInputForHexMode(send.input, settings.hexMode);
  if (converted !== null) send.input = converted;
  sendSettingChanged();
}

export function intervalCommitted(): void {
  settings.autoSendInterval = String(clampInterval(settings.autoSendInterval));
  saveSettings();
  sendController.intervalCommitted();
}

export function presetsEdited(): void {
  savePresets(send.presets);
}
