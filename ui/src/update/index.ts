// The page's update store, connected to the bridge, and its start-up step.
import { bridge } from '../bridge';
import { getLocale, translate } from '../i18n/locale';
import { UpdateStore } from './updateStore';
import zhNotes from './notes/zh.md?raw';
import enNotes from './notes/en.md?raw';

export { UpdateStore } from './updateStore';
export type { UpdateSnapshot, UpdateState } from './updateStore';
export { aboutUpdateView, offerTip } from './aboutView';
export { installGuard } from './installGuard';

export const updates = new UpdateStore({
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

/** The built-in release notes in the interface's language. */
export function builtInNotes(): string {
  return getLocale() === 'en' ? enNotes : zhNotes;
}
