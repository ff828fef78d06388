// ChartState: the chart's view model. Keeps the latest summary and view from
// the core, the visible sample window, the vertical range, the follow and fit
// modes, the selection and the hover cursor; fetches summaries and views
// (coalesced, stale answers dropped by epoch, request number and generation)
// and runs the waveform commands one after another, each followed by a refresh.
import type { CoreBridge } from '../bridge/coreBridge';
import { toInterfaceError } from '../bridge/errors';
import type { ChannelSummary, PackedView, WaveSummary } from '../bridge/types';
import type { ChartViewRequest } from '../bridge/viewExtras';
import { translate } from '../i18n/locale';
import type { TimeAnchor, XAxis } from './timeAxis';
import {
  clamp,
  constrain,
  DEFAULT_SPAN,
  holdsData,
  maxSpan,
  readouts,
  sampleBounds,
  targetWindow,
  touchesNewest,
  yBounds,
  type Bounds,
  type ManualY,
  type Readout,
  type SampleWindow,
} from './viewModel';
import { RefreshPacer } from './refreshPacer';

export type WaveApi = Pick<CoreBridge['wave'], 'summary' | 'viewWithSummary' | 'protocol' | 'pause' | 'clear' | 'channel' | 'cursorAt' | 'csv' | 'changed'>;

export interface ChartCore {
  wave: WaveApi;
  dialog: Pick<CoreBridge['dialog'], 'saveBlob'>;
}

/** What `init` needs from the page. */
export interface ChartPage {
  followLatest(): boolean;
  pageHidden(): boolean;
  /** Calls back when the page becomes visible again; returns the removal. */
  onPageShown(cb: () => void): () => void;
  /** Calls back once when the page unloads. */
  onUnload(cb: () => void): void;
  /** Calls back before the next display frame. */
  nextFrame?(cb: () => void): void;
  /** The X axis and trigger kept from an earlier run. */
  savedSettings?(): ChartSettings;
  /** Keeps the X axis and trigger after the user changed them. */
  saveSettings?(settings: ChartSettings): void;
}

export type TriggerEdge = 'off' | 'rising' | 'falling';

/** The edge trigger: on which channel, at which displayed level, once or again and again. */
export interface TriggerSettings {
  edge: TriggerEdge;
  channel: number;
  level: number;
  sweep: 'auto' | 'single';
}

/** What the chart keeps across runs. */
export interface ChartSettings {
  xAxis: XAxis;
  trigger: TriggerSettings;
}

/** Armed: looking for an edge (free running meanwhile); triggered: the window stands on one. */
export type TriggerStatus = 'armed' | 'triggered';

export interface ChartCursor {
  sample: number;
  values: (number | null)[];
  /** Seconds since the first sample when its arrival time is held. */
  time?: number | null;
}

/** The state as components read it: a fresh object after every change. */
export interface ChartSnapshot {
  summary: WaveSummary;
  view: PackedView | null;
  start: number;
  span: number;
  following: boolean;
  fitting: boolean;
  scaleY: number;
  manualY: ManualY | null;
  navigationEpoch: number;
  visible: boolean;
  selected: number;
  width: number;
  error: string;
  cursor: ChartCursor | null;
  xAxis: XAxis;
  /** [sample, seconds] anchors of the last view, on the time axis. */
  timeline: TimeAnchor[] | null;
  trigger: TriggerSettings;
  triggerStatus: TriggerStatus | null;
  /** The trigger point the window is aligned on, or null. */
  triggerSample: number | null;
}

const U32 = 0x1_0000_0000;
const MAX_VIEW_WIDTH = 32768;

export function emptySummary(): WaveSummary {
  return { generation: 0, revision: 0, protocol: 'auto', detected: null, paused: false, channels: [] };
}

function messageOf(err: unknown): string {
  return toInterfaceError(err).message;
}

export class ChartState {
  summary: WaveSummary = emptySummary();
  view: PackedView | null = null;
  start = 0;
  span = DEFAULT_SPAN;
  following = true;
  fitting = false;
  scaleY = 1;
  manualY: ManualY | null = null;
  navigationEpoch = 0;
  visible = false;
  selected = -1;
  width = 800;
  error = '';
  cursor: ChartCursor | null = null;
  xAxis: XAxis = 'samples';
  timeline: TimeAnchor[] | null = null;
  trigger: TriggerSettings = { edge: 'off', channel: 0, level: 0, sweep: 'auto' };
  triggerStatus: TriggerStatus | null = null;
  triggerSample: number | null = null;

  private commandEpoch = 0;
  private viewRequestNumber = 0;
  private hoverRequest = 0;
  private refreshRunning = false;
  private refreshPending = false;
  private refreshDone: Promise<void> = Promise.resolve();
  private pacer: RefreshPacer | null = null;
  private chain: Promise<void> = Promise.resolve();
  private initialised = false;
  private page: ChartPage | null = null;
  private readonly subscribers = new Set<(s: ChartSnapshot) => void>();

  constructor(private readonly core: ChartCore) {}

  // ---- observation ---------------------------------------------------------

  /** Store contract: the callback gets a snapshot now and after every change. */
  subscribe(run: (s: ChartSnapshot) => void): () => void {
    this.subscribers.add(run);
    run(this.snapshot());
    return () => this.subscribers.delete(run);
  }

  snapshot(): ChartSnapshot {
    return {
      summary: this.summary,
      view: this.view,
      start: this.start,
      span: this.span,
      following: this.following,
      fitting: this.fitting,
      scaleY: this.scaleY,
      manualY: this.manualY,
      navigationEpoch: this.navigationEpoch,
      visible: this.visible,
      selected: this.selected,
      width: this.width,
      error: this.error,
      cursor: this.cursor,
      xAxis: this.xAxis,
      timeline: this.timeline,
      trigger: this.trigger,
      triggerStatus: this.triggerStatus,
      triggerSample: this.triggerSample,
    };
  }

  private changed(): void {
    if (this.subscribers.size === 0) return;
    const s = this.snapshot();
    for (const run of [...this.subscribers]) {
      try {
        run(s);
      } catch (err) {
        console.error('[chart] subscriber failed:', err);
      }
    }
  }

  // ---- derived values --------------------------------------------------------

  get bounds(): Bounds {
    return sampleBounds(this.summary);
  }

  get maxSpan(): number {
    return maxSpan(this.bounds);
  }

  get readouts(): Readout[] {
    return readouts(this.summary, this.cursor);
  }

  constrain(start: number, span: number): SampleWindow {
    return constrain(this.bounds, start, span);
  }

  targetWindow(): SampleWindow {
    return targetWindow(this.bounds, this);
  }

  yBounds(): { min: number; max: number } {
    return yBounds(this.view, this, this.scaleY, this.manualY);
  }

  // ---- navigation ------------------------------------------------------------

  /** Every pan and zoom ends here. */
  range(start: number, span: number = this.span): void {
    if (!Number.isFinite(start) || !Number.isFinite(span)) return;
    this.fitting = false;
    const w = this.constrain(start, span);
    this.start = w.start;
    this.span = w.span;
    this.following = touchesNewest(this.bounds, w);
    this.changed();
    void this.refresh();
  }

  follow(): void {
    this.navigationEpoch++;
    this.fitting = false;
    this.following = true;
    this.changed();
    void this.refresh();
  }

  auto(): void {
    this.navigationEpoch++;
    this.fitting = false;
    this.span = DEFAULT_SPAN;
    this.following = true;
    this.scaleY = 1;
    this.manualY = null;
    this.changed();
    void this.refresh();
  }

  fitAll(): void {
    if (!holdsData(this.summary)) return;
    this.navigationEpoch++;
    this.fitting = true;
    this.following = false;
    this.scaleY = 1;
    this.manualY = null;
    const w = this.targetWindow();
    this.start = w.start;
    this.span = w.span;
    this.changed();
    void this.refresh();
  }

  fitY(): void {
    this.scaleY = 1;
    this.manualY = null;
    this.changed();
  }

  setScaleY(scale: number): void {
    if (!Number.isFinite(scale)) return;
    this.scaleY = clamp(scale, 0.1, 50);
    this.changed();
  }

  setManualY(range: ManualY | null): void {
    this.manualY = range;
    this.changed();
  }

  /** The followLatest preference changed (or the surface reset its modes). */
  resetFollowing(following: boolean): void {
    this.fitting = false;
    this.following = following;
    this.changed();
    void this.refresh();
  }

  select(index: number): void {
    this.selected = index;
    this.changed();
  }

  setWidth(width: number): void {
    if (!Number.isFinite(width) || width <= 0 || width === this.width) return;
    this.width = width;
    this.changed();
    void this.refresh();
  }

  /** Samples or time on the X axis; the next view brings the time anchors. */
  setXAxis(axis: XAxis): void {
    if (axis === this.xAxis) return;
    this.xAxis = axis;
    if (axis === 'samples') this.timeline = null;
    this.saveSettings();
    this.changed();
    void this.refresh();
  }

  private saveSettings(): void {
    this.page?.saveSettings?.({ xAxis: this.xAxis, trigger: { ...this.trigger } });
  }

  /**
   * Changes the trigger. Turning it on (or re-arming a single sweep) follows
   * the newest data again, so the next edge is looked for.
   */
  setTrigger(changes: Partial<TriggerSettings>): void {
    const next = { ...this.trigger, ...changes };
    if (!Number.isFinite(next.level)) next.level = this.trigger.level;
    this.trigger = next;
    this.triggerSample = null;
    this.triggerStatus = next.edge === 'off' ? null : 'armed';
    if (next.edge !== 'off') {
      this.navigationEpoch++;
      this.fitting = false;
      this.following = true;
    }
    this.saveSettings();
    this.changed();
    void this.refresh();
  }

  /** Where the trigger point sits in the window: the middle. */
  private triggerPre(): number {
    return Math.round((this.span - 1) / 2);
  }

  setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    this.changed();
    if (visible) void this.refresh();
  }

  // ---- hover cursor ----------------------------------------------------------

  hover(sample: number | null): Promise<void> {
    const request = ++this.hoverRequest;
    if (sample === null || !Number.isFinite(sample)) {
      if (this.cursor !== null) {
        this.cursor = null;
        this.changed();
      }
      return Promise.resolve();
    }
    const s = Math.max(0, Math.round(sample));
    return this.core.wave.cursorAt(s).then(
      (answer) => {
        if (request !== this.hoverRequest) return;
        this.cursor = { sample: s, values: answer.values, time: answer.time };
        this.changed();
      },
      () => {
        if (request !== this.hoverRequest) return;
        this.cursor = null;
        this.changed();
      },
    );
  }

  // ---- commands --------------------------------------------------------------

  protocol(mode: string): Promise<void> {
    return this.command(
      () => this.navigationEpoch++,
      () => this.core.wave.protocol(mode),
    );
  }

  pause(): Promise<void> {
    return this.command(
      () => this.navigationEpoch++,
      async () => {
        const fresh = await this.core.wave.summary();
        await this.core.wave.pause(!fresh.paused);
      },
    );
  }

  clear(): Promise<void> {
    return this.command(
      () => {
        this.navigationEpoch++;
        this.fitting = false;
        this.hoverRequest++;
        this.cursor = null;
        this.view = null;
        this.timeline = null;
        this.triggerSample = null;
        if (this.trigger.edge !== 'off') this.triggerStatus = 'armed';
        this.manualY = null;
        this.selected = -1;
        this.following = true;
      },
      () => this.core.wave.clear(),
    );
  }

  /** Changes one channel's settings: its current summary with `changes` merged over it. */
  channel(index: number, changes: Partial<ChannelSummary>): Promise<void> {
    return this.command(
      () => undefined,
      async () => {
        const fresh = await this.core.wave.summary();
        const current = fresh.channels[index];
        if (!current) return;
        await this.core.wave.channel(index, { ...current, ...changes });
      },
    );
  }

  private command(before: () => void, call: () => Promise<void>): Promise<void> {
    this.hoverRequest++;
    this.cursor = null;
    this.commandEpoch++;
    before();
    this.changed();
    const ran = this.chain.then(call).then(
      () => {
        this.error = '';
        this.changed();
        return true;
      },
      (err: unknown) => {
        this.error = messageOf(err);
        this.changed();
        return false;
      },
    );
    this.chain = ran.then(() => undefined);
    return ran.then((ok) => (ok ? this.refresh() : undefined));
  }

  // ---- exports ---------------------------------------------------------------

  /** Asks the core to save the waveform as CSV; no message on success. */
  async exportCsv(now: number = Date.now()): Promise<void> {
    if (this.summary.channels.length === 0) {
      this.error = translate('chart.export.empty');
      this.changed();
      return;
    }
    try {
      await this.core.wave.csv(`wave_${now}.csv`, this.xAxis === 'time');
    } catch (err) {
      this.error = messageOf(err);
      this.changed();
    }
  }

  /** Renders the chart with `render` and offers the PNG through the save dialog. */
  async exportPng(render: () => Promise<Uint8Array>, now: number = Date.now()): Promise<void> {
    try {
      const bytes = await render();
      await this.core.dialog.saveBlob(bytes, `wave_${now}.png`);
    } catch (err) {
      this.error = messageOf(err);
      this.changed();
    }
  }

  // ---- refresh ---------------------------------------------------------------

  /** Fetches the summary and a view; calls made while one runs are coalesced. */
  refresh(): Promise<void> {
    this.refreshPending = true;
    if (this.refreshRunning) return this.refreshDone;
    this.refreshRunning = true;
    this.refreshDone = this.runRefresh().finally(() => {
      this.refreshRunning = false;
    });
    return this.refreshDone;
  }

  invalidate(): Promise<void> {
    return this.refresh();
  }

  /**
   * The view to ask for: following, the newest samples counted back from the
   * core's newest (so the answer is never a round trip behind the data) with
   * one span of overscan on the left; fitting, every sample held (the core
   * clips the window to each channel's samples) at the plot width; otherwise
   * the window with one span of overscan on either side.
   */
  viewRequest(request: number): ChartViewRequest {
    const span = this.span;
    let req: ChartViewRequest;
    if (this.fitting) {
      req = { start: 0, end: Number.MAX_SAFE_INTEGER, width: this.columns(1), request, latest: false };
    } else if (this.following) {
      req = { start: -(2 * span - 1), end: 0, width: this.columns(2), request, latest: true };
    } else {
      req = { start: this.start - span, end: this.start + 2 * span - 1, width: this.columns(3), request, latest: false };
    }
    // About one anchor per 8 pixel columns: enough for the ticks to land on the right sample.
    if (this.xAxis === 'time') req.timeline = clamp(Math.round(req.width / 8), 16, 1024);
    if (this.following && this.trigger.edge !== 'off') {
      req.triggerChannel = this.trigger.channel;
      req.triggerLevel = this.trigger.level;
      req.triggerEdge = this.trigger.edge;
      req.triggerPost = this.span - 1 - this.triggerPre();
      req.triggerWithin = Math.max(4096, 4 * Math.ceil(span));
    }
    return req;
  }

  private columns(spans: number): number {
    return clamp(Math.round(this.width * spans), 1, MAX_VIEW_WIDTH);
  }

  private async runRefresh(): Promise<void> {
    try {
      while (this.refreshPending) {
        this.refreshPending = false;
        const epoch = this.commandEpoch;
        const hidden = !this.visible || (this.page?.pageHidden() ?? false);
        if (hidden) {
          const summary = await this.core.wave.summary();
          if (epoch !== this.commandEpoch) {
            this.refreshPending = true;
            continue;
          }
          this.summary = summary;
          this.applyTarget();
          this.changed();
          continue;
        }

        this.viewRequestNumber = (this.viewRequestNumber + 1) % U32;
        const request = this.viewRequestNumber;
        this.pacer?.sent();
        const answer = await this.core.wave.viewWithSummary(this.viewRequest(request));
        if (epoch !== this.commandEpoch) {
          this.refreshPending = true;
          continue;
        }
        if (request !== this.viewRequestNumber) continue;
        const advanced = answer.summary.revision !== this.summary.revision;
        this.summary = answer.summary;
        if (answer.view.generation === answer.summary.generation) {
          this.view = answer.view;
          this.timeline = this.xAxis === 'time' ? answer.timeline : null;
        }
        // The window follows the modes as they are now, not as they were
        // when the request left: an Auto or a pan meanwhile wins.
        this.applyTarget();
        if (answer.trigger !== undefined) this.alignOnTrigger(answer.trigger?.sample ?? null);
        this.changed();
        if (advanced && this.following) this.pacer?.due();
      }
    } catch (err) {
      this.error = messageOf(err);
      this.changed();
    }
  }

  /**
   * A following view came with a trigger answer: the window stands with the
   * trigger point in its middle (free running when there is none). A single
   * sweep stops following at its first trigger point.
   */
  private alignOnTrigger(sample: number | null): void {
    if (!this.following || this.trigger.edge === 'off') return;
    if (sample === null) {
      this.triggerSample = null;
      this.triggerStatus = 'armed';
      return;
    }
    this.triggerSample = sample;
    this.triggerStatus = 'triggered';
    this.start = this.constrain(sample - this.triggerPre(), this.span).start;
    if (this.trigger.sweep === 'single') this.following = false;
  }

  /** Start and span from the target window of the current modes and data. */
  private applyTarget(): void {
    const target = this.targetWindow();
    this.start = target.start;
    this.span = target.span;
  }

  // ---- lifecycle -------------------------------------------------------------

  /** Once only: follow preference, kept X axis and trigger, page visibility, `wave:changed`, first refresh. */
  init(page: ChartPage): void {
    if (this.initialised) return;
    this.initialised = true;
    this.page = page;
    // While following data that keeps arriving, the next view is asked for
    // as soon as the answer is in (at most once per display frame) rather
    // than waiting for the core's change notice.
    if (page.nextFrame) this.pacer = new RefreshPacer(page.nextFrame, () => void this.refresh());
    this.following = page.followLatest();
    const saved = page.savedSettings?.();
    if (saved) {
      this.xAxis = saved.xAxis;
      this.trigger = { ...saved.trigger };
      this.triggerStatus = saved.trigger.edge === 'off' ? null : 'armed';
      if (saved.trigger.edge !== 'off') this.following = true;
    }
    page.onPageShown(() => {
      if (this.visible) void this.refresh();
    });
    const unsubscribe = this.core.wave.changed(() => void this.refresh());
    page.onUnload(unsubscribe);
    void this.refresh();
  }
}
