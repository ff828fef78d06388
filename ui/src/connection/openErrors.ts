// Which toast a failed open shows: the first row whose condition holds.

export type OpenErrorKey =
  | 'toast.openPermission'
  | 'toast.openAccess'
  | 'toast.openBusy'
  | 'toast.openMissing'
  | 'toast.openInvalid'
  | 'toast.openFailed';

export const OPEN_ERROR_TEXTS: Record<OpenErrorKey, [string, string]> = {
  'toast.openPermission': ['{0} 打开失败：请检查串口访问权限', 'Failed to open {0}: check serial port permissions'],
  'toast.openAccess': ['{0} 打开失败：请检查端口占用和访问权限', 'Failed to open {0}: check port usage and permissions'],
  'toast.openBusy': [
    '{0} 打开失败：端口已被占用，请关闭其他占用程序后重试',
    'Failed to open {0}: port is already in use',
  ],
  'toast.openMissing': [
    '{0} 打开失败：未找到设备，请刷新端口列表',
    'Failed to open {0}: device not found, refresh the port list',
  ],
  'toast.openInvalid': ['{0} 打开失败：串口参数不被设备或驱动支持', 'Failed to open {0}: serial parameters are not supported'],
  'toast.openFailed': ['打开失败: {0}', 'Open failed: {0}'],
};

/** The toast key for an open failure, and the argument for its {0}. */
export function openErrorToast(
  code: string | undefined | null,
  message: string,
  address: string,
): { key: OpenErrorKey; arg: string } {
  const c = String(code ?? '').toUpperCase();
  const m = message.toLowerCase();
  const addr = (key: OpenErrorKey) => ({ key, arg: address });
  if (c === 'EACCES' || c === 'EPERM' || c === 'ERROR.SERIAL.PERMISSION') return addr('toast.openPermission');
  if (c === 'ERROR.SERIAL.ACCESS' || m.includes('access denied') || m.includes('access is denied'))
    return addr('toast.openAccess');
  if (c === 'EBUSY' || c === 'ERROR.SERIAL.BUSY' || m.includes('resource busy')) return addr('toast.openBusy');
  if (m.includes('permission denied')) return addr('toast.openPermission');
  if (m.includes('file not found') || m.includes('no such file') || m.includes('cannot find') || c === 'ENOENT')
    return addr('toast.openMissing');
  if (m.includes('invalid argument') || c === 'EINVAL') return addr('toast.openInvalid');
  return { key: 'toast.openFailed', arg: message };
}
