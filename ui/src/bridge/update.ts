// The bridge's side of the update check. The host's update facility answers:
//   updater_configured -> boolean
//   update_check -> {version} | null     (keeps the update handle)
//   update_install                        (emits "update:progress" {done, total})
//   app_restart
//   open_url {url}
import { translate } from '../i18n/locale';
import { InterfaceError } from './errors';

/** The project's page listing all releases (deployment setting). */
export const RELEASE_PAGE = 'https://tidewire.app/releases';

export interface UpdateOffer {
  version: string;
  url: string;
}

export interface UpdateProgress {
  done: number;
  total: number | null;
}

type Call = (cmd: string, args?: Record<string, unknown>) => Promise<unknown>;
type Subscribe = (event: string, handler: (payload: unknown) => void) => () => void;

export function releaseUrl(version: string): string {
  return `${RELEASE_PAGE}/tag/v${encodeURIComponent(version)}`;
}

/** Only the release page itself or an address below it may be opened. */
export function isReleaseUrl(url: string): boolean {
  return url === RELEASE_PAGE || url.startsWith(`${RELEASE_PAGE}/`);
}

export class UpdateClient {
  private handle = false;

  constructor(
    private readonly inShell: boolean,
    private readonly call: Call,
    private readonly subscribe: Subscribe,
    private readonly native = false,
  ) {}

  async check(): Promise<UpdateOffer | null> {
    const unconfigured = () => new InterfaceError(translate('update.unconfigured'));
    if (!this.inShell) throw unconfigured();
    if ((await this.call('updater_configured')) !== true) throw unconfigured();
    const answer = (await this.call('update_check')) as { version?: unknown } | null;
    if (!answer || typeof answer.version !== 'string') {
      this.handle = false;
      return null;
    }
    this.handle = true;
    return { version: answer.version, url: releaseUrl(answer.version) };
  }

  /**
   * Downloads and installs the kept update, then restarts the program.
   * `installed` runs once the new version is in place, before the restart.
   */
  async install(progress: (p: UpdateProgress) => void, installed?: () => void): Promise<void> {
    if (!this.handle) throw new InterfaceError(translate('error.update'));
    const unsubscribe = this.subscribe('update:progress', (payload) => {
      const p = (payload ?? {}) as { done?: unknown; total?: unknown };
      progress({
        done: typeof p.done === 'number' ? p.done : 0,
        total: typeof p.total === 'number' ? p.total : null,
      });
    });
    try {
      await this.call('update_install');
    } finally {
      unsubscribe();
    }
    installed?.();
    await this.call('app_restart');
  }

  async openRelease(url: string = RELEASE_PAGE): Promise<void> {
    if (!isReleaseUrl(url)) throw new InterfaceError('Invalid release URL');
    if (this.inShell && this.native) {
      await this.call('open_url', { url });
      return;
    }
    if (typeof window !== 'undefined') window.open(url, '_blank', 'noopener,noreferrer');
  }
}
