// The page's one capture controller and the state the receive settings and
// the status bar show.
import { bridge, showToast } from '../bridge';
import { translate } from '../i18n/locale';
import type { CaptureFormat } from '../bridge/types';
import { CaptureController, type CaptureView } from './captureController';

export const captureState = $state<CaptureView & { format: CaptureFormat }>({ active: false, path: null, bytes: 0, format: 'raw' });

export const capture = new CaptureController({
  bridge: bridge.capture,
  show: (view) => Object.assign(captureState, view),
  toast: (text, kind) => showToast(text, kind),
  text: (key, ...args) => translate(key, key, ...args),
});
