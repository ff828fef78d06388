// Tab state of the workspace: which page the right panel shows, the send
// area's open state per work tab, and whether the left panel is hidden on
// the Chart tab.
import { derived, get, writable, type Readable } from 'svelte/store';

export type TabId = 'data' | 'chart' | 'help';
export type WorkTab = 'data' | 'chart';

export interface TabState {
  tab: TabId;
  /** The last of Data and Chart that was shown (Help returns there). */
  lastWork: WorkTab;
  sendOpen: Record<WorkTab, boolean>;
  leftHiddenOnChart: boolean;
}

export function initialTabState(): TabState {
  return { tab: 'data', lastWork: 'data', sendOpen: { data: true, chart: false }, leftHiddenOnChart: false };
}

type ShownListener = (tab: TabId) => void;

export class WorkspaceTabs {
  private readonly store = writable<TabState>(initialTabState());
  readonly state: Readable<TabState> = { subscribe: this.store.subscribe };
  private readonly shownListeners = new Set<ShownListener>();
  private chartVisibility: (visible: boolean) => void = () => undefined;

  /** Whether the left panel is on screen. */
  readonly leftPanelShown = derived(this.store, (s) => s.tab !== 'help' && !(s.tab === 'chart' && s.leftHiddenOnChart));
  /** Whether the send area is present (it is hidden on Help). */
  readonly sendShown = derived(this.store, (s) => s.tab !== 'help');
  /** Whether the send area is expanded on the current tab. */
  readonly sendOpen = derived(this.store, (s) => (s.tab === 'help' ? false : s.sendOpen[s.tab]));

  /** The chart registers how it is told whether it is visible. */
  setChartVisibility(handler: (visible: boolean) => void): void {
    this.chartVisibility = handler;
  }

  /** Called after a page is shown (Data scrolls its views, Chart lays out, Help renders). */
  onTabShown(listener: ShownListener): () => void {
    this.shownListeners.add(listener);
    return () => this.shownListeners.delete(listener);
  }

  current(): TabState {
    return get(this.store);
  }

  switchTab(tab: TabId): void {
    this.chartVisibility(tab === 'chart');
    this.store.update((s) => ({ ...s, tab, lastWork: tab === 'help' ? s.lastWork : tab }));
    for (const listener of [...this.shownListeners]) {
      try {
        listener(tab);
      } catch (err) {
        console.error('[tabs] listener failed:', err);
      }
    }
  }

  /** From Help back to the last work tab; otherwise to Help. */
  toggleHelp(): void {
    const s = this.current();
    this.switchTab(s.tab === 'help' ? s.lastWork : 'help');
  }

  setSendOpen(open: boolean): void {
    this.store.update((s) => (s.tab === 'help' ? s : { ...s, sendOpen: { ...s.sendOpen, [s.tab]: open } }));
  }

  toggleSendOpen(): void {
    const s = this.current();
    if (s.tab !== 'help') this.setSendOpen(!s.sendOpen[s.tab]);
  }

  /** The chart toolbar's "Port settings" toggle. */
  setLeftHiddenOnChart(hidden: boolean): void {
    this.store.update((s) => ({ ...s, leftHiddenOnChart: hidden }));
  }
}
