// Loading and writing rules of the stored frame scripts.
import { describe, expect, it } from 'vitest';
import { MemoryStorage } from '../../../../src/storage/memoryStorage';
import { ScriptStore } from '../../../../src/framing/scripts/scriptStore';
import { TEMPLATE_CODE } from '../../../../src/framing/scripts/examples';

const LIST = 'serial.frameScripts.v1';
const ACTIVE = 'serial.frameScripts.active';
const EXAMPLE_IDS = ['crlf', 'headLength', 'fixedHead', 'modbus', 'justfloat'];

function make(stored: Record<string, string> = {}, opts: { full?: boolean; now?: number } = {}) {
  const storage = new MemoryStorage();
  for (const [k, v] of Object.entries(stored)) storage.setItem(k, v);
  let failures = 0;
  const setItem = storage.setItem.bind(storage);
  storage.setItem = (k: string, v: string) => {
    if (opts.full && k === LIST) throw new DOMException('full', 'QuotaExceededError');
    setItem(k, v);
  };
  const store = new ScriptStore({
    storage,
    text: (key) => (key === 'script.newName' ? '新脚本' : key),
    writeFailed: () => failures++,
    now: () => opts.now ?? 1700000000000,
  });
  return { store, storage, failures: () => failures };
}

const rec = (id: string, extra: Record<string, unknown> = {}) => ({ id, name: id.toUpperCase(), code: `// ${id}`, ...extra });

describe('loading', () => {
  it.each([
    ['nothing stored', {}, EXAMPLE_IDS, 'crlf'],
    ['not JSON', { [LIST]: '{oops' }, EXAMPLE_IDS, 'crlf'],
    ['a JSON object', { [LIST]: '{"a":1}' }, EXAMPLE_IDS, 'crlf'],
    ['an empty array stays empty', { [LIST]: '[]' }, [], null],
    ['records without text id, name or code are dropped', { [LIST]: JSON.stringify([rec('a'), { id: 1, name: 'x', code: '' }, { id: 'b', name: 'B' }, null, rec('c')]) }, ['a', 'c'], 'a'],
    ['the stored active id is kept when it exists', { [LIST]: JSON.stringify([rec('a'), rec('b')]), [ACTIVE]: 'b' }, ['a', 'b'], 'b'],
    ['an unknown active id falls back to the first record', { [LIST]: JSON.stringify([rec('a'), rec('b')]), [ACTIVE]: 'zz' }, ['a', 'b'], 'a'],
  ])('%s', (_name, stored, ids, active) => {
    const { store } = make(stored);
    expect(store.records().map((r) => r.id)).toEqual(ids);
    expect(store.activeId()).toBe(active);
  });

  it('turns the sample into text, a missing one into an empty text', () => {
    const { store } = make({ [LIST]: JSON.stringify([rec('a', { sample: 12 }), rec('b')]) });
    expect(store.records().map((r) => r.sample)).toEqual(['12', '']);
  });
});

describe('changes', () => {
  it('a new script: id from the time in base 36, the new name, the template, an empty sample; written at once', () => {
    const { store, storage } = make({ [LIST]: '[]' }, { now: 1700000000000 });
    const made = store.create()!;
    expect(made).toEqual({ id: `s${(1700000000000).toString(36)}`, name: '新脚本', code: TEMPLATE_CODE, sample: '' });
    expect(TEMPLATE_CODE.split('\n').slice(0, 2)).toEqual([
      '// frame(buf)：buf 为尚未成帧的字节（Uint8Array）',
      '// 返回 n > 0：前 n 字节为一帧；0：等待更多数据；-n：丢弃开头 n 字节',
    ]);
    expect(JSON.parse(storage.getItem(LIST)!)).toEqual([made]);
  });

  it('adding examples appends only the missing ones', () => {
    const { store } = make({ [LIST]: JSON.stringify([rec('modbus'), rec('mine')]) });
    store.addExamples();
    expect(store.records().map((r) => r.id)).toEqual(['modbus', 'mine', 'crlf', 'headLength', 'fixedHead', 'justfloat']);
  });

  it.each([
    ['the middle one: the next takes its place', 'b', 'c'],
    ['the last one: the one before it', 'c', 'b'],
  ])('deleting the active script, %s', (_n, removed, successor) => {
    const { store, storage } = make({ [LIST]: JSON.stringify([rec('a'), rec('b'), rec('c')]), [ACTIVE]: removed });
    expect(store.remove(removed)).toBe(successor);
    expect(store.activeId()).toBe(successor);
    expect(storage.getItem(ACTIVE)).toBe(successor);
  });

  it('deleting the only script leaves no active id', () => {
    const { store, storage } = make({ [LIST]: JSON.stringify([rec('a')]) });
    expect(store.remove('a')).toBeNull();
    expect(store.activeId()).toBeNull();
    expect(storage.getItem(ACTIVE)).toBeNull();
  });

  it('a full storage keeps the stored list and the records as they were, and reports it', () => {
    const before = JSON.stringify([rec('a')]);
    const { store, storage, failures } = make({ [LIST]: before }, { full: true });
    expect(store.update('a', { code: 'new' })).toBe(false);
    expect(store.create()).toBeNull();
    expect(store.records()[0].code).toBe('// a');
    expect(storage.getItem(LIST)).toBe(before);
    expect(failures()).toBe(2);
  });
});
