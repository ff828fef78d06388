import { describe, expect, it } from 'vitest';
import { buildWorkspace } from '../workspaceFixture';

const { assembler, clearReceiveData, receiveLog, setReceiveEncoding, status } = buildWorkspace().workspace.terminal;

describe('switching the encoding', () => {
  it('re-decodes the history and the open frame so GBK text received as UTF-8 reads right', () => {
    clearReceiveData();
    setReceiveEncoding('utf-8', false);
    const gbk = Uint8Array.of(0xc4, 0xe3, 0xba, 0xc3); // 你好
    assembler.handleReceiveItem(gbk.subarray(0, 3), { frameId: 1 });
    assembler.paint(false);
    expect(receiveLog.history[0].text).toContain('\ufffd');
    expect(setReceiveEncoding('gbk', false)).toBe(true);
    expect(receiveLog.history[0].text).toBe('你');
    assembler.handleReceiveItem(gbk.subarray(3), { frameId: 1 });
    assembler.closeOpenFrame();
    expect(receiveLog.history.map((r) => r.text)).toEqual(['你', '好']);
    expect(status.encoding).toBe('gbk');
  });

  it('an unsupported label keeps the decoder in place', () => {
    setReceiveEncoding('utf-8', false);
    expect(setReceiveEncoding('klingon', false)).toBe(false);
    expect(status.encoding).toBe('utf-8');
  });

  it('clearing while a frame is half received starts the next byte at frame 1', () => {
    assembler.handleReceiveItem(new TextEncoder().encode('half'), { frameId: 5 });
    clearReceiveData();
    assembler.handleReceiveItem(new TextEncoder().encode('x\n'), { frameId: 6, frames: [2] });
    expect(receiveLog.history.map((r) => [r.idx, r.text])).toEqual([[1, 'x\n']]);
  });
});
