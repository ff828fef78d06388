// Page start-up: restore a lost storage from the core's backup, migrate
// older stored data, build the page's services (services/root.ts), then load
// the interface with the resolved theme already on the body so the first
// paint has the right colours.
import './styles/base.css';
import './styles/sideForm.css';
import './theme/art/themeArt.css';
import { createPageBridge } from './bridge';
import { getLocale, initLocale, translate } from './i18n/locale';
import { restoreBackup, startBackup } from './prefs/backup';
import { MemoryStorage } from './storage/memoryStorage';
import { migrateStorage } from './prefs/migrate';
import { pageStorage } from './storage/storage';
import { themeStyleSheet } from './theme/palette';

async function start(): Promise<void> {
  const bridge = createPageBridge();
  const storage = pageStorage() ?? new MemoryStorage();
  await restoreBackup(storage, bridge);
  migrateStorage(storage);
  initLocale(storage);

  const style = document.createElement('style');
  style.id = 'tidewire-themes';
  style.textContent = themeStyleSheet();
  document.head.appendChild(style);

  const [{ createPage }, { browserEnvironment }, { pageContext }] = await Promise.all([
    import('./services/root'),
    import('./services/browser'),
    import('./services/context'),
  ]);
  const page = createPage({
    bridge,
    storage,
    environment: browserEnvironment(bridge),
    translate,
    language: getLocale,
  });
  document.body.setAttribute('data-theme', page.preferences.resolvedTheme());
  document.documentElement.setAttribute('data-density', page.preferences.get().density);

  const [{ mount }, { default: App }] = await Promise.all([import('svelte'), import('./App.svelte')]);
  mount(App, { target: document.getElementById('app')!, context: pageContext(page) });
  startBackup(storage, bridge);
}

start().catch((err) => console.error('[startup] the interface failed to start:', err));
