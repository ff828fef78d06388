// The search shortcut goes to the data stream's own filter field while the
// panel has the focus (or the chart tab shows the panel): the panel installs
// the hook, the receive tabs' search handler asks it first.
export class StreamFilterFocus {
  private hook: (() => boolean) | null = null;

  set(next: (() => boolean) | null): void {
    this.hook = next;
  }

  /** True when the data stream panel took the search shortcut. */
  take(): boolean {
    return this.hook ? this.hook() : false;
  }
}
