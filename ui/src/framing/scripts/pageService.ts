// Builds the page's frame-script service from the workspace's parts. The
// composition root calls this once and hands the result on through context;
// the receive path reaches the runner through the `plugins.script` hook.
import type { ConfirmController } from '../../bridge/confirm';
import type { ToastQueue } from '../../bridge/toast';
import { translate } from '../../i18n/locale';
import { getTheme } from '../../theme/themes';
import type { ThemeManager } from '../../theme/manager';
import type { Terminal } from '../../services/terminal.svelte';
import type { PreferencesStore } from '../../prefs/store';
import { workerContext } from './context';
import { FrameScripts } from './service';

/** The page's toasts and confirmation box. */
export interface PageDialogs {
  toasts: Pick<ToastQueue, 'show'>;
  confirm: Pick<ConfirmController, 'request'>;
}

export function createPageFrameScripts(
  dialogs: PageDialogs,
  storage: Storage,
  preferences: PreferencesStore,
  themeManager: ThemeManager,
  terminal: Terminal,
): FrameScripts {
  const { applyReceiveSettings, assembler, framing, plugins, writeSystemLine } = terminal;
  const service = new FrameScripts({
    storage,
    createContext: workerContext,
    translate: (key, fallback, ...args) => translate(key, fallback, ...args),
    toastError: (text) => dialogs.toasts.show(text, 'error'),
    emitFrames: (frames) => assembler.emitFrames(frames),
    writeSystemLine: (text) => writeSystemLine(text),
    scriptModeInUse: () => framing.autoFrame && framing.frameMode === 'script',
    closeOpenFrame: () => assembler.closeOpenFrame(),
    applyReceiveSettings: () => applyReceiveSettings(),
    openSettingsSection: () => {
      preferences.section.set('scripts');
      preferences.open.set(true);
    },
    confirm: (message) =>
      dialogs.confirm.request({
        title: translate('app.title'),
        message,
        okText: translate('dlg.ok'),
        cancelText: translate('dlg.cancel'),
      }),
    watchDark: (callback) => {
      const isDark = (id: string) => getTheme(id)?.type === 'dark';
      callback(isDark(themeManager.getCurrent()));
      return themeManager.onDidChangeTheme((id: string) => callback(isDark(id)));
    },
  });
  plugins.script = service.hook;
  return service;
}
