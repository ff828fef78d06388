// The one connection: its controller, the chosen entry and the modem-line
// readings, built once by the composition root so the connection shortcut
// works whether or not the connection panel is on screen. The panel edits the
// selection; until it first does, the stored choice is used.
import type { ModemLines, PageTerminalHost } from '../receive/host';
import { buildAddress, configSignature, isNetKind, netFieldsFor, parseBaud, serialConfig, type NetFields } from '../connection/address';
import { ConnectionController, type OpenParams } from '../connection/connectionController';
import type { Terminal } from './terminal.svelte';

export interface ConnectionSelection {
  /** The chosen port path or network kind ('' for none). */
  port: string;
  /** The network kind's fields (unused for a port). */
  net: NetFields;
  /** The listed device's name for the chosen port ('' when not listed). */
  deviceName: string;
}

export interface Connection {
  controller: ConnectionController;
  selection: ConnectionSelection;
  /** Modem-line readings (null while closed) and whether they are polled. */
  modem: { lines: ModemLines | null; poll: boolean };
  /** The open button and the connection shortcut. */
  toggle(): Promise<void>;
  /** Puts the chosen or opened entry into the status bar. */
  updateStatus(): void;
}

export function createConnection(host: PageTerminalHost, terminal: Terminal): Connection {
  const { assembler, disconnectHooks, framing, settings, status, storedPort } = terminal;
  const stored = storedPort.lastPort ?? '';
  const selection = $state<ConnectionSelection>({
    port: stored,
    net: isNetKind(stored) ? netFieldsFor(stored, storedPort.netConfig[stored] as Record<string, unknown> | undefined) : { ip: '', port: '', local: '' },
    deviceName: '',
  });
  const modem = $state<{ lines: ModemLines | null; poll: boolean }>({ lines: null, poll: false });

  function chosenBaudText(): string {
    return settings.baudRateManual ? settings.baudRateManualInput.trim() : settings.baudRateSelect;
  }

  function params(): OpenParams {
    const isNet = isNetKind(selection.port);
    const address = buildAddress(selection.port || null, isNet ? selection.net : null);
    const baud = parseBaud(chosenBaudText());
    return {
      address,
      isNet,
      baud,
      config: baud === null ? null : serialConfig(baud, settings),
      signature: configSignature(address, baud, settings),
      deviceName: selection.deviceName,
    };
  }

  function updateStatus(): void {
    const o = controller.opened;
    const connected = status.connected;
    status.port = connected && o ? o.address : selection.port;
    status.deviceName = connected && o ? o.deviceName : '';
    if (connected && o) status.baud = o.isNet ? '' : String(o.baud);
    else status.baud = isNetKind(selection.port) ? '' : (parseBaud(chosenBaudText())?.toString() ?? '');
  }

  function setConnectedUi(open: boolean): void {
    status.connected = open;
    if (!open) {
      modem.lines = null;
      for (const hook of disconnectHooks) hook();
    }
    updateStatus();
  }

  const controller = new ConnectionController({
    bridge: host.serial,
    params,
    flushFramingAtOpen: () => assembler.flushFramingAtOpen(),
    flushFramingAtClose: () => assembler.flush(framing.autoFrame && framing.frameMode === 'protocol'),
    handleReceiveItem: terminal.handleReceiveItem,
    handleOverrun: terminal.handleOverrun,
    setConnectedUi,
    setReconnecting: (on) => (status.reconnecting = on),
    writeSystemLine: terminal.writeSystemLine,
    toast: (text, kindName) => host.showToast(text, kindName),
    showModemLines: (l) => (modem.lines = l),
    pollingWanted: () => modem.poll,
    text: (key, ...args) => host.translate(key, undefined, ...args),
  });

  async function toggle(): Promise<void> {
    try {
      await controller.toggleConnection();
    } finally {
      updateStatus();
    }
  }

  return { controller, selection, modem, toggle, updateStatus };
}
