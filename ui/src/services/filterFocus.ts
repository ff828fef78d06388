// The search shortcut goes to the data stream's own filter field while the
// panel has the focus (or the chart tab shows the panel): the panel installs
// the hook, the receive tabs' search handler asks it first.
let hook: (() => boolean) | null = null;

export function setStreamFilterFocus(next: (() => boolean) | null): void {
  hook = next;
}

/** True when the data stream panel took the search shortcut. */
export function focusStreamFilter(): boolean {
  return hook ? hook() : false;
}
