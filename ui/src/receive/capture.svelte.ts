// The page's capture controller and the state the receive settings and the
// status bar show. Built once by the composition root (services/root.ts).
import type { CoreBridge } from '../bridge/coreBridge';
import type { ToastKind } from '../bridge/toast';
import type { CaptureFormat } from '../bridge/types';
import { CaptureController, type CaptureView } from './captureController';

export interface CaptureServiceDeps {
  bridge: CoreBridge['capture'];
  showToast(text: string, kind: ToastKind): void;
  translate(key: string, fallback?: string, ...args: unknown[]): string;
}

export interface Capture {
  controller: CaptureController;
  state: CaptureView & { format: CaptureFormat };
}

export function createCapture(deps: CaptureServiceDeps): Capture {
  const state = $state<CaptureView & { format: CaptureFormat }>({ active: false, path: null, bytes: 0, format: 'raw' });
  const controller = new CaptureController({
    bridge: deps.bridge,
    show: (view) => Object.assign(state, view),
    toast: (text, kind) => deps.showToast(text, kind),
    text: (key, ...args) => deps.translate(key, key, ...args),
  });
  return { controller, state };
}
