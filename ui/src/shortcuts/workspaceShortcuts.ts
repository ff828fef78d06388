// The workspace's handlers for the shortcut actions. Search is registered
// by the search bar itself when it exists.
import type { Page } from '../services/root';

export function registerWorkspaceShortcuts(page: Page): () => void {
  const { chart, preferences, tabs, dataStreamOpen, shortcuts } = page;
  const { actions } = page.workspace.terminal;
  const { sendNow } = page.workspace.send;
  return shortcuts.register({
    send: () => sendNow(),
    toggleSettings: () => preferences.open.update((open) => !open),
    toggleHelp: () => tabs.toggleHelp(),
    togglePort: () => actions.toggleConnection(),
    clearReceive: () => actions.clearReceiveData(),
    pauseWave: () => chart.actions.pause(),
    fitWave: () => chart.actions.auto(),
    exportWave: () => chart.actions.exportCsv(),
    dataStream: () => dataStreamOpen.update((open) => !open),
  });
}
