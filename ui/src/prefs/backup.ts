// Mirror of the whole local storage into the core's settings backup, and the
// restore of that backup into an empty storage at start-up.

export interface BackupCore {
  readonly inShell: boolean;
  settingsRestore(): Promise<unknown>;
  settingsBackup(data: Record<string, string>): Promise<void>;
}

type BackupStorage = Pick<Storage, 'length' | 'key' | 'getItem' | 'setItem'>;

/** Fills an empty storage from the backup. True when something was restored. */
export async function restoreBackup(storage: BackupStorage, core: BackupCore): Promise<boolean> {
  if (!core.inShell || storage.length > 0) return false;
  let backup: unknown;
  try {
    backup = await core.settingsRestore();
  } catch (err) {
    console.warn('[prefs] settings restore failed:', err);
    return false;
  }
  if (!backup || typeof backup !== 'object' || Array.isArray(backup)) return false;
  for (const [key, value] of Object.entries(backup as Record<string, unknown>)) {
    if (typeof value !== 'string') continue;
    try {
      storage.setItem(key, value);
    } catch (err) {
      console.warn('[prefs] could not restore', key, err);
    }
  }
  return true;
}

export function storageSnapshot(storage: Pick<Storage, 'length' | 'key' | 'getItem'>): Record<string, string> {
  const snapshot: Record<string, string> = {};
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i);
    if (key === null) continue;
    snapshot[key] = storage.getItem(key) ?? '';
  }
  return snapshot;
}

export interface BackupTimer {
  every(ms: number, cb: () => void): () => void;
  onHide(cb: () => void): () => void;
}

const pageTimer: BackupTimer = {
  every(ms, cb) {
    const id = setInterval(cb, ms);
    return () => clearInterval(id);
  },
  onHide(cb) {
    if (typeof window === 'undefined' || typeof document === 'undefined') return () => undefined;
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') cb();
    };
    document.addEventListener('visibilitychange', onVisibility);
    window.addEventListener('pagehide', cb);
    window.addEventListener('beforeunload', cb);
    return () => {
      document.removeEventListener('visibilitychange', onVisibility);
      window.removeEventListener('pagehide', cb);
      window.removeEventListener('beforeunload', cb);
    };
  },
};

export class BackupMirror {
  private lastSent = '';
  private busy = false;

  constructor(
    private readonly storage: Pick<Storage, 'length' | 'key' | 'getItem'>,
    private readonly core: BackupCore,
  ) {}

  /** One round: sends the storage when its text differs from the last successful backup. */
  async round(): Promise<void> {
    if (this.busy) return;
    const snapshot = storageSnapshot(this.storage);
    const text = JSON.stringify(snapshot);
    if (text === this.lastSent) return;
    this.busy = true;
    try {
      await this.core.settingsBackup(snapshot);
      this.lastSent = text;
    } catch (err) {
      console.warn('[prefs] settings backup failed:', err);
    } finally {
      this.busy = false;
    }
  }
}

/** Runs a round now, every `intervalMs`, and when the page is hidden or unloaded. */
export function startBackup(
  storage: Pick<Storage, 'length' | 'key' | 'getItem'>,
  core: BackupCore,
  intervalMs = 10_000,
  timer: BackupTimer = pageTimer,
): () => void {
  if (!core.inShell) return () => undefined;
  const mirror = new BackupMirror(storage, core);
  const run = () => void mirror.round();
  run();
  const stopTimer = timer.every(intervalMs, run);
  const stopHide = timer.onHide(run);
  return () => {
    stopTimer();
    stopHide();
  };
}
