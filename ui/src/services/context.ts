// Typed context getters for the page's services: main.ts mounts App.svelte
// with the composition root's result as context, components take the part
// they need.
import { getContext, setContext } from 'svelte';
import type { Page } from './root';

const KEY = Symbol('page');

/** The context to mount the page's root component with. */
export function pageContext(page: Page): Map<unknown, unknown> {
  return new Map([[KEY, page]]);
}

/** Hands the page's services to a component tree mounted on its own (tests, previews). */
export function providePage(page: Page): void {
  setContext(KEY, page);
}

function page(): Page {
  const found = getContext<Page | undefined>(KEY);
  if (!found) throw new Error('page services not provided');
  return found;
}

export const usePage = (): Page => page();
export const useBridge = (): Page['bridge'] => page().bridge;
export const useStorage = (): Page['storage'] => page().storage;
export const useCounters = (): Page['counters'] => page().counters;
export const useToasts = (): Page['toasts'] => page().toasts;
export const useConfirm = (): Page['confirm'] => page().confirm;
export const usePreferences = (): Page['preferences'] => page().preferences;
export const useAppearance = (): Page['appearance'] => page().appearance;
export const useChart = (): Page['chart'] => page().chart;
export const useWelcomeShown = (): Page['welcomeShown'] => page().welcomeShown;
export const useShortcuts = (): Page['shortcuts'] => page().shortcuts;
export const useCapture = (): Page['capture'] => page().capture;
export const useUpdates = (): Page['updates'] => page().updates;
export const useHelp = (): Page['help'] => page().help;
export const useTabs = (): Page['tabs'] => page().tabs;
export const useDataStreamOpen = (): Page['dataStreamOpen'] => page().dataStreamOpen;
export const useStreamFilterFocus = (): Page['streamFilterFocus'] => page().streamFilterFocus;

export const useHost = (): Page['workspace']['host'] => page().workspace.host;
export const useTerminal = (): Page['workspace']['terminal'] => page().workspace.terminal;
export const useConnection = (): Page['workspace']['connection'] => page().workspace.connection;
export const useSend = (): Page['workspace']['send'] => page().workspace.send;
export const useDataStream = (): Page['workspace']['dataStream'] => page().workspace.dataStream;
export const useFilters = (): Page['workspace']['filters'] => page().workspace.filters;
