// The bridge to the core and the shared workspace helpers.
export { CoreBridge, APP_VERSION } from './coreBridge';
export { createPageBridge } from './pageBridge';
export type { AutoSendEvent, BridgeIpc, Unsubscribe } from './coreBridge';
export { InterfaceError, toInterfaceError } from './errors';
export { ByteText, HEX_FORMAT_ERROR } from './byteText';
export { TrafficCounters } from './traffic';
export type { TrafficTotals } from './traffic';
export type { ToastKind } from './toast';
export type { ConfirmOptions } from './confirm';
export { readStoredObject, mergeStoredObject } from '../storage/storage';
export type * from './types';
