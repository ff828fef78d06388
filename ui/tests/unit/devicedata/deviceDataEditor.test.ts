import { describe, expect, it } from 'vitest';
import { DeviceDataEditor, type DeviceDataDeps } from '../../../src/devicedata/deviceDataEditor';

function setup(open = true, writeFails: string | null = null) {
  const log: string[] = [];
  const written: number[][] = [];
  let tx = 0;
  const deps: DeviceDataDeps = {
    isOpen: () => open,
    writeBytes: (bytes, ok, fail) => {
      written.push([...bytes]);
      if (writeFails) fail({ message: writeFails });
      else ok();
    },
    toast: (text, kind) => log.push(`toast ${kind} ${text}`),
    writeSendLine: (text) => log.push(`tx ${text}`),
    writeSystemLine: (text) => log.push(`sys ${text}`),
    addTx: (n) => (tx += n),
    text: (key, ...args) => (args.length ? `${key}(${args.join(',')})` : key),
  };
  return { editor: new DeviceDataEditor(deps), log, written, tx: () => tx };
}

describe('sending a modify command', () => {
  it('writes the frame, counts it and echoes the typed texts', () => {
    const s = setup();
    s.editor.sendModifyCommand({ type: 'int16', address: ' 0x10 ', value: ' -2 ' });
    expect(s.written).toEqual([[0xaa, 0x01, 0x00, 0x10, 0x04, 0xff, 0xfe, 0xbc]]);
    expect(s.tx()).toBe(8);
    expect(s.log).toEqual(['tx sys.modify 0x10 int16 -2 => AA 01 00 10 04 FF FE BC \n']);
  });

  it.each([
    ['closed port', false, { type: 'uint8', address: '1', value: '1' }, 'toast warning toast.connectFirst'],
    ['empty address', true, { type: 'uint8', address: '  ', value: '1' }, 'toast warning mod.err.addrEmpty'],
    ['empty value', true, { type: 'uint8', address: '1', value: '' }, 'toast warning mod.err.addrEmpty'],
    ['bad address', true, { type: 'uint8', address: '0x10000', value: '1' }, 'toast error mod.err.addrInvalid'],
    ['out of range', true, { type: 'uint8', address: '1', value: '256' }, 'toast error mod.err.uint8'],
    ['unknown type', true, { type: 'int64', address: '1', value: '1' }, 'toast error mod.err.type'],
  ])('%s: a toast and nothing sent', (_what, open, fields, toast) => {
    const s = setup(open);
    s.editor.sendModifyCommand(fields);
    expect(s.log).toEqual([toast]);
    expect(s.written).toEqual([]);
  });

  it('a failed write is a system line and counts nothing', () => {
    const s = setup(true, 'device closed');
    s.editor.sendModifyCommand({ type: 'uint8', address: '1', value: '1' });
    expect(s.log).toEqual(['sys sys.txError device closed\n']);
    expect(s.tx()).toBe(0);
  });
});
