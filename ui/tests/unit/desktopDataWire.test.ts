import { afterEach, describe, expect, it, vi } from 'vitest';
import { desktopEventHandler } from '../../src/bridge/dataWire';

/** A `serial:data` payload as the desktop host's script carries it. */
function scriptPayload(items: { data: number[]; [key: string]: unknown }[]): unknown {
  return {
    items: items.map(({ data, ...rest }) => ({ size: data.length, ...rest })),
    bytes: btoa(String.fromCharCode(...items.flatMap((i) => i.data))),
  };
}

function handlerWithSpy() {
  const dispatch = vi.fn<(event: string, payload: unknown) => void>();
  return { dispatch, handle: desktopEventHandler(dispatch) };
}

afterEach(() => vi.restoreAllMocks());

describe('desktop script data', () => {
  it('decodes several items, all 256 byte values and empty ones, into the default form', () => {
    const every = Array.from({ length: 256 }, (_, i) => i);
    const { dispatch, handle } = handlerWithSpy();
    // A script runs its payload through the JavaScript parser, as the host's does.
    const script = `f("serial:data", ${JSON.stringify(
      scriptPayload([
        { data: every, frameId: 1, ts: 5 },
        { data: [], frameId: 2, kind: 'system' },
        { data: [255, 0, 10, 13], frameId: 3 },
        { data: [0x3d, 0x3d], frameId: 4 },
      ]),
    )});`;
    new Function('f', script)(handle);

    expect(dispatch).toHaveBeenCalledTimes(1);
    const [event, items] = dispatch.mock.calls[0] as [string, Record<string, unknown>[]];
    expect(event).toBe('serial:data');
    expect(items.map(({ data, ...rest }) => ({ ...rest, data: [...(data as Uint8Array)] }))).toEqual([
      { frameId: 1, ts: 5, data: every },
      { frameId: 2, kind: 'system', data: [] },
      { frameId: 3, data: [255, 0, 10, 13] },
      { frameId: 4, data: [0x3d, 0x3d] },
    ]);
    for (const item of items) expect(item.data).toBeInstanceOf(Uint8Array);
    // Views on one buffer, not copies.
    expect((items[0].data as Uint8Array).buffer).toBe((items[2].data as Uint8Array).buffer);
  });

  it('passes other events through untouched', () => {
    const { dispatch, handle } = handlerWithSpy();
    const payload = { bytes: 12 };
    handle('serial:overrun', payload);
    handle('wave:changed', null);
    expect(dispatch.mock.calls).toEqual([
      ['serial:overrun', payload],
      ['wave:changed', null],
    ]);
  });

  it.each([
    ['no payload', null, 'received data without items and bytes'],
    ['the JSON form', [{ data: [1, 2] }], 'received data without items and bytes'],
    ['bytes not text', { items: [], bytes: [1] }, 'received data without items and bytes'],
    ['bytes not base64', { items: [{ size: 1 }], bytes: '@@@@' }, 'received data bytes are not base64'],
    ['sizes beyond the bytes', { items: [{ size: 2 }, { size: 2 }], bytes: 'AAEC' }, 'received data item sizes do not match its bytes'],
    ['bytes beyond the sizes', { items: [{ size: 1 }], bytes: 'AAEC' }, 'received data has bytes beyond its items'],
    ['a negative size', { items: [{ size: -1 }, { size: 4 }], bytes: 'AAEC' }, 'received data item sizes do not match its bytes'],
    ['a fractional size', { items: [{ size: 1.5 }, { size: 1.5 }], bytes: 'AAEC' }, 'received data item sizes do not match its bytes'],
    ['an item without a size', { items: [{ data: [0, 1, 2] }], bytes: 'AAEC' }, 'received data item sizes do not match its bytes'],
    ['an item that is no object', { items: [null], bytes: '' }, 'received data item sizes do not match its bytes'],
  ])('reports %s and delivers nothing', (_name, payload, message) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { dispatch, handle } = handlerWithSpy();
    expect(() => handle('serial:data', payload)).not.toThrow();
    expect(dispatch).not.toHaveBeenCalled();
    expect(error).toHaveBeenCalledWith(`[ipc] ${message}`);
  });
});
