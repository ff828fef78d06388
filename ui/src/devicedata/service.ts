// Builds the device data editor on the terminal's services: the connection
// state, the send panel's write path, counters, toasts and the receive log.
import { host, t } from '../receive/host';
import { status, writeSendLine, writeSystemLine } from '../receive/terminal.svelte';
import { writeBytes } from '../send/sendState.svelte';
import { DeviceDataEditor } from './deviceDataEditor';

export function createDeviceDataEditor(): DeviceDataEditor {
  return new DeviceDataEditor({
    isOpen: () => status.connected,
    writeBytes,
    toast: (text, kind) => host.showToast(text, kind),
    writeSendLine: (text) => writeSendLine(text),
    writeSystemLine,
    addTx: (n) => host.counters.addTx(n),
    text: (key, ...args) => t(key, undefined, ...args),
  });
}
