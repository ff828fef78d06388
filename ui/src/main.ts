// Page start-up: restore a lost storage from the core's backup, migrate
// older stored data, then load the interface with the resolved theme
// already on the body so the first paint has the right colours.
import './styles/base.css';
import './theme/art/themeArt.css';
import { bridge } from './bridge';
import { initLocale } from './i18n/locale';
import { restoreBackup, startBackup } from './prefs/backup';
import { MemoryStorage } from './storage/memoryStorage';
import { migrateStorage } from './prefs/migrate';
import { pageStorage } from './storage/storage';
import { themeStyleSheet } from './theme/palette';

async function start(): Promise<void> {
  const storage = pageStorage() ?? new MemoryStorage();
  await restoreBackup(storage, bridge);
  migrateStorage(storage);
  initLocale(storage);

  const style = document.createElement('style');
  style.id = 'tidewire-themes';
  style.textContent = themeStyleSheet();
  document.head.appendChild(style);

  const { preferences } = await import('./services/services');
  document.body.setAttribute('data-theme', preferences.resolvedTheme());
  document.documentElement.setAttribute('data-density', preferences.get().density);

  const [{ mount }, { default: App }] = await Promise.all([import('svelte'), import('./App.svelte')]);
  mount(App, { target: document.getElementById('app')! });
  startBackup(storage, bridge);
}

start().catch((err) => console.error('[startup] the interface failed to start:', err));
