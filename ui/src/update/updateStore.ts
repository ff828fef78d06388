// UpdateStore: the interface's side of the update check. One state machine:
//   idle -> checking -> available | latest | failed  (a silent check that
//   fails goes back to idle); available -> downloading -> restarting (the
//   program ends) or failed, or back to available when the before-install
//   hook declines. Manual builds stay "available" after opening the page.
// A new check is possible from every state that is not busy.
import { derived, get, writable, type Readable } from 'svelte/store';
import type { UpdateOffer, UpdateProgress } from '../bridge/update';
import { updateErrorKey, type UpdateAction } from './errorText';
import { releaseNotesDue, releaseNotesSection } from './releaseNotes';

export type UpdateState = 'idle' | 'checking' | 'available' | 'latest' | 'downloading' | 'restarting' | 'failed';

/** Builds that cannot replace themselves: "install" opens the release page. */
export const MANUAL_BUILDS: readonly string[] = ['portable', 'deb', 'rpm', 'development'];

export interface UpdateFields {
  state: UpdateState;
  available: UpdateOffer | null;
  progress: UpdateProgress | null;
  error: string;
  distribution: string;
}

export interface UpdateSnapshot extends UpdateFields {
  busy: boolean;
  manual: boolean;
}

export interface AlertBox {
  title: string;
  message: string;
  detail?: string;
  okText: string;
  alert: true;
}

export interface UpdateDeps {
  distribution(): Promise<string>;
  updateCheck(): Promise<UpdateOffer | null>;
  /** Downloads and installs, then restarts; `installed` runs before the restart. */
  updateInstall(progress: (p: UpdateProgress) => void, installed: () => void): Promise<void>;
  openRelease(url: string): Promise<void>;
  /** Writes a warning to the log. */
  warn(message: string): void;
  /** The text of a key in the current language. */
  text(key: string): string;
}

export interface InitEnvironment {
  version: string;
  storage: Pick<Storage, 'getItem' | 'setItem'>;
  welcomeCompleted: boolean;
  checkUpdates: boolean;
  /** The built-in release notes (Markdown) in the current language. */
  notes(): string;
  showAlert(box: AlertBox): Promise<unknown>;
}

/** Answers false to keep the current state (the user declined). */
export type BeforeInstallHook = () => Promise<boolean>;

function errorMessage(err: unknown): string {
  if (err && typeof err === 'object' && 'message' in err) return String((err as { message: unknown }).message);
  return String(err);
}

export class UpdateStore {
  private readonly fields = writable<UpdateFields>({
    state: 'idle',
    available: null,
    progress: null,
    error: '',
    distribution: 'development',
  });
  private hook: BeforeInstallHook | null = null;

  readonly snapshot: Readable<UpdateSnapshot> = derived(this.fields, (f) => ({
    ...f,
    busy: f.state === 'checking' || f.state === 'downloading' || f.state === 'restarting',
    manual: MANUAL_BUILDS.includes(f.distribution),
  }));

  constructor(private readonly deps: UpdateDeps) {}

  get(): UpdateSnapshot {
    return get(this.snapshot);
  }

  private set(fields: Partial<UpdateFields>): void {
    this.fields.update((f) => ({ ...f, ...fields }));
  }

  /** Logs the failure and answers the text to show. */
  private failure(action: UpdateAction, err: unknown): string {
    const message = errorMessage(err);
    this.deps.warn(`update ${action}: ${message}`);
    const key = updateErrorKey(action, message, this.deps.text('update.unconfigured'));
    return key === null ? message : this.deps.text(key);
  }

  async check(silent = false): Promise<void> {
    if (this.get().busy) return;
    this.set({ state: 'checking', error: '' });
    try {
      const distribution = await this.deps.distribution();
      this.set({ distribution });
      const offer = await this.deps.updateCheck();
      this.set({ available: offer, state: offer ? 'available' : 'latest' });
    } catch (err) {
      if (silent) {
        this.deps.warn(`update check: ${errorMessage(err)}`);
        this.set({ state: 'idle' });
      } else {
        this.set({ error: this.failure('check', err), state: 'failed' });
      }
    }
  }

  async install(): Promise<void> {
    const { available, busy, manual } = this.get();
    if (!available || busy) return;
    if (manual) {
      try {
        this.set({ error: '' });
        await this.deps.openRelease(available.url);
      } catch (err) {
        this.set({ error: this.failure('open', err) });
      }
      return;
    }
    this.set({ state: 'downloading', error: '' });
    try {
      if (this.hook && !(await this.hook())) {
        this.set({ state: 'available' });
        return;
      }
      this.set({ progress: { done: 0, total: null } });
      await this.deps.updateInstall(
        (progress) => this.set({ progress: { ...progress } }),
        () => this.set({ state: 'restarting' }),
      );
      this.set({ state: 'restarting' });
    } catch (err) {
      this.set({ error: this.failure('install', err), state: 'failed' });
    }
  }

  /** The workspace's last word before an installation (confirm, stop, save). */
  beforeInstall(hook: BeforeInstallHook | null): void {
    this.hook = hook;
  }

  /** Once at start-up: the build kind, the notes after an update, the silent check. */
  async init(env: InitEnvironment): Promise<void> {
    let distribution: string;
    try {
      distribution = await this.deps.distribution();
    } catch (err) {
      this.deps.warn(`update init: ${errorMessage(err)}`);
      return;
    }
    this.set({ distribution });
    if (distribution === 'development') return;
    try {
      if (releaseNotesDue(env.storage, env.version, env.welcomeCompleted)) {
        const section = releaseNotesSection(env.notes(), env.version);
        const title = `${this.deps.text('update.done')} v${env.version}`;
        const okText = this.deps.text('update.gotIt');
        // The box stays up on its own; the check does not wait for it.
        void env
          .showAlert(
            section
              ? { title, message: this.deps.text('update.notes'), detail: section, okText, alert: true }
              : { title, message: this.deps.text('update.noNotes'), okText, alert: true },
          )
          .catch((err: unknown) => this.deps.warn(`update notes: ${errorMessage(err)}`));
      }
    } catch (err) {
      this.deps.warn(`update notes: ${errorMessage(err)}`);
    }
    if (env.checkUpdates) await this.check(true);
  }
}
