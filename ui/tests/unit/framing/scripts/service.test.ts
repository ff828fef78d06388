// The frame-script service between the store, the runner and the receive
// path: the failure line, active-script changes and the "manage" link.
import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { format, tables } from '../../../../src/i18n/locale';
import { MemoryStorage } from '../../../../src/storage/memoryStorage';
import { FrameScripts, failureDetail } from '../../../../src/framing/scripts/service';
import { vmContext } from './vmContext';

function make(scriptMode = true) {
  const log: string[] = [];
  const frames: string[] = [];
  const service = new FrameScripts({
    storage: new MemoryStorage(),
    createContext: vmContext,
    translate: (key, fallback, ...args) => format(tables.zh[key] ?? fallback, args),
    toastError: (text) => log.push(`toast ${text}`),
    emitFrames: (f) => frames.push(...f.map((b) => new TextDecoder().decode(b))),
    writeSystemLine: (text) => log.push(text),
    scriptModeInUse: () => scriptMode,
    closeOpenFrame: () => log.push('close frame'),
    applyReceiveSettings: () => log.push('apply'),
    openSettingsSection: () => log.push('open settings'),
    confirm: async () => true,
    watchDark: () => () => undefined,
  });
  return { service, log, frames };
}

const until = async (check: () => boolean) => {
  for (let i = 0; i < 200 && !check(); i++) await new Promise((r) => setTimeout(r, 5));
};

describe('frame-script service', () => {
  it.each([
    [{ message: 'TypeError: x is not a function', line: 3, column: 9 }, '第 3 行第 9 列: TypeError: x is not a function'],
    [{ message: null, line: 0, column: 0 }, '脚本处理超时（可能死循环）'],
    [{ message: 'frame() 返回值无效 / invalid return value: 1.5', line: 0, column: 0 }, 'frame() 返回值无效 / invalid return value: 1.5'],
  ])('failure detail of %j', (failure, text) => {
    expect(failureDetail(failure, (key, fb, ...args) => format(tables.zh[key] ?? fb, args))).toBe(text);
  });

  it('a failing script writes the failure line after giving its bytes back as frames', async () => {
    const { service, log, frames } = make();
    service.store.update('crlf', { code: 'function frame(b) {\n  return b.nope.x;\n}' });
    service.hook.setMode(true);
    service.hook.feed(new TextEncoder().encode('abc'));
    await until(() => !service.hook.running);
    expect(frames).toEqual(['abc']);
    expect(log).toEqual(['[系统] 断帧脚本出错，已改为超时断帧：第 2 行第 17 列: TypeError: Cannot read properties of undefined (reading \'x\')\n']);
  });

  it('changing the active script in Script mode closes the open frame and restarts the runner with its code', async () => {
    const { service, log } = make();
    service.hook.setMode(true);
    expect(service.runner.code).toBe(service.store.find('crlf')!.code);
    service.setActive('modbus');
    expect(log).toEqual(['close frame', 'apply']);
    expect(service.runner.code).toBe(service.store.find('modbus')!.code);
  });

  it('"manage" edits the active script unless the editor holds unsaved changes', () => {
    const { service, log } = make(false);
    service.store.setActive('modbus');
    service.dirty.set(true);
    service.manage();
    expect(get(service.selected)).toBe('crlf');
    service.dirty.set(false);
    service.manage();
    expect(get(service.selected)).toBe('modbus');
    expect(log).toEqual(['open settings', 'open settings']);
  });
});
