// The custom title bar's window operations. The desktop host answers the
// commands below; in a browser (serve mode or no core) they do nothing.
//   window_minimize, window_toggle_maximize, window_close,
//   window_start_drag (begin moving the window with the pressed pointer),
//   window_is_maximized -> boolean, event "window:resized" after any resize.

type Call = (cmd: string) => Promise<unknown>;
type Subscribe = (event: string, handler: (payload: unknown) => void) => () => void;
type StateListener = (maximized: boolean) => void;

export class WindowControls {
  private readonly listeners = new Set<StateListener>();
  private maximized = false;

  constructor(
    private readonly call: Call | null,
    subscribe: Subscribe,
  ) {
    if (call) subscribe('window:resized', () => void this.requestState());
  }

  /** Whether window operations reach a real window. */
  get available(): boolean {
    return this.call !== null;
  }

  minimize(): Promise<void> {
    return this.operate('window_minimize');
  }

  toggleMaximize(): Promise<void> {
    return this.operate('window_toggle_maximize');
  }

  close(): Promise<void> {
    return this.operate('window_close');
  }

  /** Starts moving the window with the pointer that is pressed on a drag region. */
  startDrag(): void {
    if (!this.call) return;
    this.call('window_start_drag').catch((err) => console.warn('[window] drag failed:', err));
  }

  /** Asks the host whether the window is maximised and tells the listeners. */
  async requestState(): Promise<boolean> {
    if (!this.call) return false;
    try {
      this.maximized = (await this.call('window_is_maximized')) === true;
    } catch (err) {
      console.warn('[window] state query failed:', err);
      return this.maximized;
    }
    for (const listener of [...this.listeners]) {
      try {
        listener(this.maximized);
      } catch (err) {
        console.error('[window] state listener failed:', err);
      }
    }
    return this.maximized;
  }

  onState(listener: StateListener): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private async operate(cmd: string): Promise<void> {
    if (!this.call) return;
    try {
      await this.call(cmd);
    } catch (err) {
      console.warn(`[window] ${cmd} failed:`, err);
    }
    await this.requestState();
  }
}
