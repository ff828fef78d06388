// Which toast a failed open shows: the first row whose condition holds.

export type OpenErrorKey = 'toast.openPermission' | 'toast.openAccess' | 'toast.openBusy' | 'toast.openMissing' | 'toast.openInvalid' | 'toast.openFailed';

/**
 * The toast key for an open failure, the argument for its {0}, and whether the
 * core's explanation belongs under it (what to do about permissions or a port
 * another program holds).
 */
export function openErrorToast(code: string | undefined | null, message: string, address: string): { key: OpenErrorKey; arg: string; explain: boolean } {
  const c = String(code ?? '').toUpperCase();
  const m = message.toLowerCase();
  const addr = (key: OpenErrorKey) => ({ key, arg: address, explain: key === 'toast.openPermission' || key === 'toast.openBusy' });
  if (c === 'EACCES' || c === 'EPERM' || c === 'ERROR.SERIAL.PERMISSION') return addr('toast.openPermission');
  if (c === 'ERROR.SERIAL.ACCESS' || m.includes('access denied') || m.includes('access is denied')) return addr('toast.openAccess');
  if (c === 'EBUSY' || c === 'ERROR.SERIAL.BUSY' || m.includes('resource busy')) return addr('toast.openBusy');
  if (m.includes('permission denied')) return addr('toast.openPermission');
  if (m.includes('file not found') || m.includes('no such file') || m.includes('cannot find') || c === 'ENOENT') return addr('toast.openMissing');
  if (m.includes('invalid argument') || c === 'EINVAL') return addr('toast.openInvalid');
  return { key: 'toast.openFailed', arg: message, explain: false };
}
