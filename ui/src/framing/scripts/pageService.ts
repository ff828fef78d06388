// Builds the page's frame-script service from the workspace's parts. The
// composition root calls this once and hands the result on through context;
// the receive path reaches the runner through the `plugins.script` hook.
import { bridge, showToast } from '../../bridge';
import { translate } from '../../i18n/locale';
import { getTheme } from '../../theme/themes';
import type { ThemeManager } from '../../theme/manager';
import { applyReceiveSettings, assembler, framing, plugins, writeSystemLine } from '../../receive/terminal.svelte';
import type { PreferencesStore } from '../../prefs/store';
import { workerContext } from './context';
import { FrameScripts } from './service';

export function createPageFrameScripts(storage: Storage, preferences: PreferencesStore, themeManager: ThemeManager): FrameScripts {
  const service = new FrameScripts({
    storage,
    createContext: workerContext,
    translate: (key, fallback, ...args) => translate(key, fallback, ...args),
    toastError: (text) => showToast(text, 'error'),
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
      bridge.dialog.confirm({
        title: translate('app.title', 'Tidewire'),
        message,
        okText: translate('dlg.ok', '确定'),
        cancelText: translate('dlg.cancel', '取消'),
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
