// When the chart asks for its next view while it follows data that keeps
// arriving: as soon as the previous answer is in, but at most once per display
// frame. An answer drawn at the next frame is then never older than one round
// trip, and no view is fetched that no frame would show (a quick core does not
// make the page fetch hundreds of views a second).

export class RefreshPacer {
  /** A display frame began since the last request went out. */
  private framePassed = true;
  /** A refresh waits for that frame. */
  private waiting = false;
  private watching = false;

  constructor(
    private readonly nextFrame: (cb: () => void) => void,
    private readonly run: () => void,
  ) {}

  /** A view request goes out now. */
  sent(): void {
    this.framePassed = false;
    this.watchFrame();
  }

  /** New data is waiting: refresh now when a frame began since the last request, else at the next frame. */
  due(): void {
    if (this.framePassed) {
      this.waiting = false;
      this.run();
      return;
    }
    this.waiting = true;
    this.watchFrame();
  }

  /** Forgets a refresh waiting for its frame. */
  cancel(): void {
    this.waiting = false;
  }

  private watchFrame(): void {
    if (this.watching) return;
    this.watching = true;
    this.nextFrame(() => {
      this.watching = false;
      this.framePassed = true;
      if (!this.waiting) return;
      this.waiting = false;
      this.run();
    });
  }
}
