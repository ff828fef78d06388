// The workspace's handlers for the shortcut actions. Search is registered
// by the search bar itself when it exists.
import { chartActions } from '../chart';
import { actions } from '../receive/terminal.svelte';
import { sendNow } from '../send/sendState.svelte';
import { dataStreamOpen } from '../services/dataStreamOpen';
import { preferences } from '../services/services';
import { workspaceTabs } from '../services/tabs';
import { shortcuts } from '.';

export function registerWorkspaceShortcuts(): () => void {
  return shortcuts.register({
    send: () => sendNow(),
    toggleSettings: () => preferences.open.update((open) => !open),
    toggleHelp: () => workspaceTabs.toggleHelp(),
    togglePort: () => actions.toggleConnection(),
    clearReceive: () => actions.clearReceiveData(),
    pauseWave: () => chartActions.pause(),
    fitWave: () => chartActions.auto(),
    exportWave: () => chartActions.exportCsv(),
    dataStream: () => dataStreamOpen.update((open) => !open),
  });
}
