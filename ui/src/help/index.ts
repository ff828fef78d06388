// Wires the page's help controller (built by the composition root) to the
// tabs and the language.
import { getLocale, onLocaleChange } from '../i18n/locale';
import type { WorkspaceTabs } from '../services/tabs';
import type { HelpController } from './helpController';

/** Renders the help whenever its tab is shown and follows language changes. */
export function connectHelp(tabs: WorkspaceTabs, controller: HelpController): () => void {
  const stopTabs = tabs.onTabShown((tab) => {
    if (tab === 'help') void controller.ensureRendered(getLocale());
  });
  const stopLocale = onLocaleChange((lang) => void controller.languageChanged(lang));
  return () => {
    stopTabs();
    stopLocale();
  };
}
