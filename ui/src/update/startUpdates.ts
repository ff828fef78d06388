// Connects the update store to the workspace: the before-install hook (stop
// auto-send, close the port, save the settings) and the start-up step.
import type { ConfirmController } from '../bridge/confirm';
import type { CoreBridge } from '../bridge/coreBridge';
import { isWelcomeDue } from '../help/welcome';
import { translate } from '../i18n/locale';
import type { SendState } from '../send/sendState.svelte';
import type { Terminal } from '../services/terminal.svelte';
import type { PreferencesStore } from '../prefs/store';
import { builtInNotes, type UpdateStore } from './index';
import { installGuard } from './installGuard';

export interface UpdateDeps {
  updates: UpdateStore;
  bridge: CoreBridge;
  preferences: Pick<PreferencesStore, 'get'>;
  storage: Storage;
  /** The page's confirmation box. */
  confirm: Pick<ConfirmController, 'request'>;
}

export async function startUpdates({ updates, bridge, preferences, storage, confirm }: UpdateDeps, terminal: Terminal, sending: SendState): Promise<void> {
  const { actions, saveSettings, status } = terminal;
  const { send, sendController } = sending;
  updates.beforeInstall(
    installGuard({
      connected: () => status.connected,
      autoSending: () => send.autoSending,
      confirm: (options) => confirm.request(options),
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
    showAlert: (box) => confirm.request(box),
  });
}
