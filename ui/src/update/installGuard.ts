// The workspace's last word before an update is installed: with a connection
// open or auto-send running the user confirms first; then auto-send stops, the
// connection closes and the workspace settings are saved.
import type { ConfirmOptions } from '../bridge/confirm';
import type { BeforeInstallHook } from './updateStore';

export interface InstallGuardDeps {
  connected(): boolean;
  autoSending(): boolean;
  confirm(options: ConfirmOptions): Promise<boolean>;
  stopAutoSend(): void;
  closeConnection(): Promise<unknown>;
  saveSettings(): void;
  text(key: string): string;
}

export function installGuard(d: InstallGuardDeps): BeforeInstallHook {
  return async () => {
    if (d.connected() || d.autoSending()) {
      const ok = await d.confirm({
        title: d.text('update.install'),
        message: d.text('update.interrupt'),
        okText: d.text('update.confirm'),
        cancelText: d.text('update.cancel'),
      });
      if (!ok) return false;
    }
    if (d.autoSending()) d.stopAutoSend();
    if (d.connected()) await d.closeConnection();
    d.saveSettings();
    return true;
  };
}
