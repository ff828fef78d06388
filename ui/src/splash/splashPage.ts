// The splash window's page: paints itself in the user's theme colours and
// asks the shell to show the window. On a first run it stays hidden; the core
// closes it once the main window is ready.
import './splash.css';
import iconUrl from './icon.svg';
import { createPageBridge } from '../bridge/pageBridge';
import { containerBackground, pickLanguage, shouldShowSplash, splashTitle, VERSION_TEXT } from './splash';

async function start(): Promise<void> {
  const icon = document.getElementById('splash-icon') as HTMLImageElement | null;
  if (icon) icon.src = iconUrl;
  const version = document.getElementById('splash-version');
  if (version) version.textContent = VERSION_TEXT;

  const storage = window.localStorage;
  const language = pickLanguage(storage, navigator.language ?? '');
  const insideShell = Boolean(window.webkit?.messageHandlers?.tidewire);
  if (!shouldShowSplash(storage, insideShell)) return;

  const title = document.getElementById('splash-title');
  if (title) title.textContent = splashTitle(language);
  document.documentElement.lang = language === 'en' ? 'en' : 'zh-CN';

  try {
    const bridge = createPageBridge();
    const colors = await bridge.splash.colors();
    const box = document.getElementById('splash');
    if (box) box.style.background = containerBackground(colors);
    for (const el of [title, version]) if (el) el.style.color = colors.fg;
    await bridge.splash.show();
  } catch (err) {
    console.error('[splash] not shown:', err);
  }
}

void start();
