// Builds the device data editor on the terminal's services: the connection
// state, the send panel's write path, counters, toasts and the receive log.
import type { TerminalHost } from '../receive/host';
import type { SendState } from '../send/sendState.svelte';
import type { Terminal } from '../services/terminal.svelte';
import { DeviceDataEditor } from './deviceDataEditor';

export function createDeviceDataEditor(host: TerminalHost, terminal: Terminal, send: SendState): DeviceDataEditor {
  return new DeviceDataEditor({
    isOpen: () => terminal.status.connected,
    writeBytes: send.writeBytes,
    toast: (text, kind) => host.showToast(text, kind),
    writeSendLine: (text) => terminal.writeSendLine(text),
    writeSystemLine: terminal.writeSystemLine,
    addTx: (n) => host.counters.addTx(n),
    text: (key, ...args) => host.translate(key, undefined, ...args),
  });
}
