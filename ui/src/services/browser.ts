// What the page's services reach in the browser: storage-free DOM and window
// hooks for the preferences, the appearance, the chart's clock, the toasts'
// timers, the help documents' fetch and the shortcut listeners. A test hands
// createPage fakes instead.
import type { CoreBridge } from '../bridge/coreBridge';
import { realTimers } from '../bridge/toast';
import { pageAnimatorClock } from '../chart';
import { pageShortcutEnvironment } from '../shortcuts';
import { focusUsesKeys } from '../shortcuts/focus';
import { browserAppearanceDom, browserPrefsEnvironment } from './appearance';
import type { PageEnvironment } from './root';

export function browserEnvironment(bridge: CoreBridge): PageEnvironment {
  return {
    prefs: browserPrefsEnvironment(bridge),
    appearance: browserAppearanceDom(bridge),
    chartClock: pageAnimatorClock(),
    timers: realTimers,
    fetch: (url) => fetch(url),
    shortcuts: pageShortcutEnvironment,
    focusUsesKeys: () => focusUsesKeys(document.activeElement as HTMLElement | null),
  };
}
