// Connects the update store to the workspace: the before-install hook (stop
// auto-send, close the port, save the settings) and the start-up step.
import { bridge } from '../bridge';
import { isWelcomeDue } from '../help/welcome';
import { translate } from '../i18n/locale';
import { actions, saveSettings, status } from '../receive/terminal.svelte';
import { send, sendController } from '../send/sendState.svelte';
import { preferences } from '../services/services';
import { builtInNotes, updates } from './index';
import { installGuard } from './installGuard';

export async function startUpdates(storage: Storage): Promise<void> {
  updates.beforeInstall(
    installGuard({
      connected: () => status.connected,
      autoSending: () => send.autoSending,
      confirm: (options) => bridge.dialog.confirm(options),
      stopAutoSend: () => sendController.stopAutoSend(false),
      closeConnection: () => actions.toggleConnection(),
      saveSettings: () => saveSettings(),
      text: (key) => translate(key),
    }),
  );
  return updates.init({
    version: await bridge.appVersion(),
    storage,
    welcomeCompleted: !isWelcomeDue(storage),
    checkUpdates: preferences.get().checkUpdates,
    notes: builtInNotes,
    showAlert: (box) => bridge.dialog.confirm(box),
  });
}
