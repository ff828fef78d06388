// Every failure that reaches interface code is an `InterfaceError`: a message
// ready to show (localised for core errors) and the core's error key, if any.
import { translate } from '../i18n/locale';

export class InterfaceError extends Error {
  readonly code: string | undefined;
  constructor(message: string, code?: string) {
    super(message);
    this.name = 'InterfaceError';
    this.code = code;
  }
}

function detailOf(params: unknown): string {
  if (params && typeof params === 'object' && 'detail' in params) {
    const detail = (params as { detail?: unknown }).detail;
    if (typeof detail === 'string') return detail;
    if (detail !== undefined && detail !== null) return String(detail);
  }
  return '';
}

/**
 * Maps whatever a command or event reported into an interface error:
 * interface errors pass; `{code, params: {detail}}` becomes the localised text
 * of the code (the code itself when no table has it) plus ": detail";
 * anything else becomes its text.
 */
export function toInterfaceError(err: unknown): InterfaceError {
  if (err instanceof InterfaceError) return err;
  if (err && typeof err === 'object' && typeof (err as { code?: unknown }).code === 'string') {
    const { code, params } = err as { code: string; params?: unknown };
    const detail = detailOf(params);
    const text = translate(code, code);
    return new InterfaceError(detail ? `${text}: ${detail}` : text, code);
  }
  if (err instanceof Error) return new InterfaceError(err.message);
  return new InterfaceError(typeof err === 'string' ? err : String(err));
}

/** The error a write or auto-send start gets when a close or stop overtook it. */
export function closedError(): InterfaceError {
  return toInterfaceError({ code: 'error.serial.closed', params: { detail: '' } });
}
