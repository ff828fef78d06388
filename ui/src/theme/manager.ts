// ThemeManager: switches the body's data-theme, tells the core the new
// background and text colours (for the splash of the next start) and
// notifies listeners.
import { THEMES, getTheme, DEFAULT_THEME, type Theme } from './themes';

export interface ThemeEnvironment {
  setBodyTheme(id: string): void;
  /** Computed value of a style variable on the body. */
  readVariable(name: string): string;
  notifyCore(name: string, bg: string, fg: string): Promise<void>;
}

type Listener = (id: string, theme: Theme) => void;

export class ThemeManager {
  private current = DEFAULT_THEME;
  private applied = false;
  private readonly listeners = new Set<Listener>();

  constructor(private readonly env: ThemeEnvironment) {}

  getThemes(): readonly Theme[] {
    return THEMES;
  }

  getTheme(id: string): Theme | undefined {
    return getTheme(id);
  }

  getCurrent(): string {
    return this.current;
  }

  setTheme(requested: string): void {
    const id = getTheme(requested) ? requested : DEFAULT_THEME;
    if (this.applied && id === this.current) return;
    this.current = id;
    this.applied = true;
    this.env.setBodyTheme(id);
    const bg = this.env.readVariable('--vsc-bg').trim();
    const fg = this.env.readVariable('--vsc-fg').trim();
    this.env.notifyCore(id, bg, fg).catch((err: unknown) => console.warn('[theme] notify backend failed:', err));
    const theme = getTheme(id)!;
    for (const listener of [...this.listeners]) {
      try {
        listener(id, theme);
      } catch (err) {
        console.error('[theme] listener error:', err);
      }
    }
  }

  onDidChangeTheme(listener: unknown): () => void {
    if (typeof listener !== 'function') return () => undefined;
    const l = listener as Listener;
    this.listeners.add(l);
    return () => this.listeners.delete(l);
  }
}
