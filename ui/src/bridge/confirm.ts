// The in-page confirmation box: its state and keyboard rules. The page has
// one, built by the composition root (services/root.ts); the component
// (workspace/ConfirmDialog.svelte) draws it and moves the real focus.
import { writable, type Readable } from 'svelte/store';
import { translate } from '../i18n/locale';

export interface ConfirmOptions {
  title?: string;
  message?: string;
  detail?: string;
  okText?: string;
  cancelText?: string;
  /** Only the OK button. */
  alert?: boolean;
}

export type ConfirmButton = 'ok' | 'cancel';

export interface ConfirmState {
  title: string;
  message: string;
  detail: string;
  okText: string;
  cancelText: string;
  alert: boolean;
  focus: ConfirmButton;
}

export class ConfirmController {
  private readonly store = writable<ConfirmState | null>(null);
  readonly state: Readable<ConfirmState | null> = { subscribe: this.store.subscribe };
  private current: ConfirmState | null = null;
  private settle: ((ok: boolean) => void) | null = null;

  /** Resolves true for OK, false for cancel; false at once while another box is open. */
  request(options: ConfirmOptions = {}): Promise<boolean> {
    if (this.current) return Promise.resolve(false);
    this.current = {
      title: options.title ?? '',
      message: options.message ?? '',
      detail: options.detail ?? '',
      okText: options.okText ?? 'OK',
      cancelText: options.cancelText ?? translate('update.cancel'),
      alert: options.alert === true,
      focus: 'ok',
    };
    this.store.set(this.current);
    return new Promise<boolean>((resolve) => {
      this.settle = resolve;
    });
  }

  isOpen(): boolean {
    return this.current !== null;
  }

  focused(): ConfirmButton | null {
    return this.current?.focus ?? null;
  }

  setFocus(button: ConfirmButton): void {
    if (!this.current) return;
    const focus = this.current.alert ? 'ok' : button;
    this.current = { ...this.current, focus };
    this.store.set(this.current);
  }

  close(ok: boolean): void {
    if (!this.current) return;
    const settle = this.settle;
    this.current = null;
    this.settle = null;
    this.store.set(null);
    settle?.(ok);
  }

  /**
   * Applies one key press while the box is open. Returns true when the key was
   * consumed (the caller then stops it from reaching other handlers).
   */
  handleKey(key: string): boolean {
    if (!this.current) return false;
    switch (key) {
      case 'Enter':
        this.close(this.current.focus !== 'cancel');
        return true;
      case 'Escape':
        this.close(false);
        return true;
      case 'Tab':
        this.setFocus(this.current.focus === 'ok' ? 'cancel' : 'ok');
        return true;
      default:
        return false;
    }
  }
}
