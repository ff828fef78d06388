import { describe, expect, it } from 'vitest';
import { toInterfaceError } from '../../../src/bridge';
import { loadWorkspaceSettings } from '../../../src/receive/workspaceSettings';

describe('errors shown by the terminal', () => {
  it('core errors read as their localised text and detail', () => {
    expect(toInterfaceError({ code: 'error.serial.closed', params: { detail: 'x' } })).toMatchObject({ message: '串口未连接: x', code: 'error.serial.closed' });
    expect(toInterfaceError('plain')).toMatchObject({ message: 'plain' });
  });
});

describe('stored workspace settings', () => {
  it('takes a stored value only when its JSON type matches the default', () => {
    const s = loadWorkspaceSettings({ hexDisplay: 'true', frameTimeout: 250, baudRateSelect: '9600', echoTx: false, encoding: 'gbk' });
    expect(s.hexDisplay).toBe(false);
    expect(s.frameTimeout).toBe('100');
    expect(s.baudRateSelect).toBe('9600');
    expect(s.echoTx).toBe(false);
    expect(s.encoding).toBe('gbk');
  });
});
