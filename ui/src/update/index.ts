// The page's update store, connected to the bridge (built once by the
// composition root), and the built-in release notes.
import type { CoreBridge } from '../bridge/coreBridge';
import { getLocale, translate } from '../i18n/locale';
import { UpdateStore } from './updateStore';
import zhNotes from './notes/zh.md?raw';
import enNotes from './notes/en.md?raw';

export { UpdateStore } from './updateStore';
export type { UpdateSnapshot, UpdateState } from './updateStore';
export { aboutUpdateView, offerTip } from './aboutView';
export { installGuard } from './installGuard';

export function createUpdates(bridge: CoreBridge): UpdateStore {
  return new UpdateStore({
    distribution: () => bridge.distribution(),
    updateCheck: () => bridge.updateCheck(),
    updateInstall: (progress, installed) => bridge.updateInstall(progress, installed),
    openRelease: (url) => bridge.openRelease(url),
    warn: (message) => {
      console.warn(`[update] ${message}`);
      void bridge.log('warn', message);
    },
    text: (key) => translate(key),
  });
}

/** The built-in release notes in the interface's language. */
export function builtInNotes(): string {
  return getLocale() === 'en' ? enNotes : zhNotes;
}
