// The page's bridge instance and the shared workspace helpers.
import { getAdapter, listen, invoke } from './ipc';
import { CoreBridge, type BridgeIpc } from './coreBridge';
import { TrafficCounters } from './traffic';

export { CoreBridge, APP_VERSION } from './coreBridge';
export type { AutoSendEvent, BridgeIpc, Unsubscribe } from './coreBridge';
export { InterfaceError, toInterfaceError } from './errors';
export { ByteText, HEX_FORMAT_ERROR } from './byteText';
export { TrafficCounters } from './traffic';
export type { TrafficTotals } from './traffic';
export { showToast, toastQueue } from './toast';
export type { ToastKind } from './toast';
export { confirmController } from './confirm';
export type { ConfirmOptions } from './confirm';
export { readStoredObject, mergeStoredObject } from '../storage/storage';
export type * from './types';

function pageIpc(): BridgeIpc {
  const kind = getAdapter().kind;
  return {
    inShell: kind !== 'stub',
    native: kind === 'native',
    invoke: (cmd, args) => invoke(cmd, args ?? {}),
    listen,
  };
}

/** The one bridge of the page. */
export const bridge = new CoreBridge(pageIpc());

/** Bytes sent, bytes received and frames counted since the last reset. */
export const trafficCounters = new TrafficCounters();
