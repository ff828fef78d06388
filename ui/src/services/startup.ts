// The workspace's start-up order. Panels register their part under a fixed
// step name; `run` executes the steps in this order, each in its own guard
// so that one failing panel does not keep the others (or `app_ready`) from
// running.

export const STARTUP_STEPS = [
  'theme', // connect the theme handler
  'closeStale', // close any connection the core may still hold
  'staticTexts', // localise the page's static texts
  'ports', // wire the port combo, fill the list, start auto-refresh
  'presets', // load the send presets
  'workspaceSettings', // load and apply the stored workspace settings
  'rtsState', // set the RTS button state
  'folding', // initialise the folding sections
  'chart', // initialise the chart
  'receiveView', // register the main receive view and its change handlers
  'receiveSettings', // apply the receive settings (configures the core's framing)
  'receiveScroll', // attach the receive area's scrolling behaviour
  'localeHandler', // re-label lists and tooltips on a language change
  'disconnected', // set the disconnected state
  'dataTab', // mark the Data tab
  'counters', // connect the status-bar counters
  'controls', // wire the remaining controls
  'ready', // tell the core the interface is ready
  'shortcuts', // register the keyboard shortcuts
] as const;

export type StartupStep = (typeof STARTUP_STEPS)[number];
type Task = () => void | Promise<void>;

export class StartupSequence {
  private readonly tasks = new Map<StartupStep, Task[]>();
  private started = false;

  /** Adds work to a step; work added to the same step runs in registration order. */
  on(step: StartupStep, task: Task): void {
    const list = this.tasks.get(step) ?? [];
    list.push(task);
    this.tasks.set(step, list);
  }

  /** Runs every step once, in order. */
  async run(): Promise<void> {
    if (this.started) return;
    this.started = true;
    for (const step of STARTUP_STEPS) {
      for (const task of this.tasks.get(step) ?? []) {
        try {
          await task();
        } catch (err) {
          console.error(`[startup] ${step} failed:`, err);
        }
      }
    }
  }
}
