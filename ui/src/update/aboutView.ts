// What the about section shows for a state of the update store.
import type { UpdateSnapshot } from './updateStore';

export interface AboutUpdateView {
  /** "New version available 1.7.0" while an update is offered. */
  offer: string | null;
  /** The manual-build line under the offer. */
  manualNote: string | null;
  /** Checking, up to date, download progress or restarting. */
  status: string | null;
  button: { label: string; action: 'check' | 'install'; primary: boolean; disabled: boolean } | null;
  error: string;
}

/** " 42%" of a known length (whole percent, at most 100), else " 512 KiB" received. */
export function progressText(done: number, total: number | null): string {
  if (total !== null && total > 0) return ` ${Math.min(100, Math.floor((done * 100) / total))}%`;
  return ` ${Math.floor(done / 1024)} KiB`;
}

export function aboutUpdateView(s: UpdateSnapshot, text: (key: string) => string): AboutUpdateView {
  const view: AboutUpdateView = { offer: null, manualNote: null, status: null, button: null, error: s.error };
  if (s.available) {
    view.offer = `${text('update.available')} ${s.available.version}`;
    if (s.manual) view.manualNote = text('update.manual');
    if (s.state === 'downloading') {
      view.status = text('update.downloading') + (s.progress ? progressText(s.progress.done, s.progress.total) : '');
    } else if (s.state === 'restarting') {
      view.status = text('update.restarting');
    } else {
      view.button = {
        label: text(s.manual ? 'update.downloadPage' : 'update.install'),
        action: 'install',
        primary: true,
        disabled: s.busy,
      };
    }
    return view;
  }
  view.button = { label: text('update.check'), action: 'check', primary: false, disabled: s.busy };
  if (s.state === 'checking') view.status = text('update.checking');
  else if (s.state === 'latest') view.status = text('update.latest');
  return view;
}

/** Tooltip of the about entry's dot and of the settings button while an update is offered; '' otherwise. */
export function offerTip(s: Pick<UpdateSnapshot, 'available'>, text: (key: string) => string): string {
  return s.available ? `${text('update.available')} ${s.available.version}` : '';
}
