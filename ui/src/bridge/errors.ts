// Every failure that reaches interface code is an `InterfaceError`: a message
// ready to show (localised for core errors) and the core's error key, if any.
import { translate } from '../i18n/locale';

export class InterfaceError extends Error {
  readonly code: string | undefined;
  /** The core's own explanation (the part after the code's text), '' when none. */
  readonly detail: string;
  constructor(message: string, code?: string, detail = '') {
    super(message);
    this.name = 'InterfaceError';
    this.code = code;
    this.detail = detail;
  }
}

/** What kind of link an address opens: the core reports every link's I/O failures as serial ones. */
export type LinkKind = 'serial' | 'tcp' | 'udp' | 'ble';

export function linkKindOf(address: string): LinkKind {
  const prefix = address.slice(0, address.indexOf(':') + 1).toUpperCase();
  if (prefix === 'TCP-S:' || prefix === 'TCP-C:') return 'tcp';
  if (prefix === 'UDP:') return 'udp';
  if (prefix === 'BLE:') return 'ble';
  return 'serial';
}

/** The text key of a code, named for the link it happened on. */
function keyFor(code: string, link: LinkKind): string {
  if (link === 'serial') return code;
  if (code === 'error.serial.io') return `error.link.${link}.io`;
  if (code === 'error.serial.closed') return 'error.link.closed';
  return code;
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
 * anything else becomes its text. `link` names the failures of an open
 * network or Bluetooth link as such instead of as serial ones.
 */
export function toInterfaceError(err: unknown, link: LinkKind = 'serial'): InterfaceError {
  if (err instanceof InterfaceError) return err;
  if (err && typeof err === 'object' && typeof (err as { code?: unknown }).code === 'string') {
    const { code, params } = err as { code: string; params?: unknown };
    const detail = detailOf(params);
    const text = translate(keyFor(code, link), code);
    return new InterfaceError(detail ? `${text}: ${detail}` : text, code, detail);
  }
  if (err instanceof Error) return new InterfaceError(err.message);
  return new InterfaceError(typeof err === 'string' ? err : String(err));
}

/** The error a write or auto-send start gets when a close or stop overtook it. */
export function closedError(link: LinkKind = 'serial'): InterfaceError {
  return toInterfaceError({ code: 'error.serial.closed', params: { detail: '' } }, link);
}
