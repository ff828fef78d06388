import { describe, expect, it } from 'vitest';
import { get, writable } from 'svelte/store';
import { createDataStream } from '../../../src/datastream';
import { DEFAULT_PREFERENCES } from '../../../src/prefs/preferences';
import type { TerminalPlugins } from '../../../src/services/terminal.svelte';
import { MemoryStorage } from '../../../src/storage/memoryStorage';
import { StreamStore, loadStored, MAX_ROWS } from '../../../src/datastream/streamStore.svelte';
import { channelTitles, contentCell, escapedText, exportValue, hexText, tableText, valueCell } from '../../../src/datastream/cells';

const enc = (s: string) => new TextEncoder().encode(s);

function makeStore(open = true) {
  const later: (() => void)[] = [];
  const saved: unknown[] = [];
  let clock = 0;
  const store = new StreamStore(loadStored({ open, parse: true }), {
    now: () => 1_700_000_000_000,
    clock: () => (clock += 1),
    later: (fn) => later.push(fn),
    save: (s) => saved.push(s),
  });
  const run = () => {
    while (later.length) later.shift()!();
  };
  return { store, run, saved };
}

describe('data stream store', () => {
  it('row changes bump the revision once, before the next frame; settings need none', () => {
    const frames: (() => void)[] = [];
    const later: (() => void)[] = [];
    const store = new StreamStore(loadStored({ open: true, parse: false }), { frame: (fn) => frames.push(fn), later: (fn) => later.push(fn) });
    const frame = () => {
      for (const fn of frames.splice(0)) fn();
    };
    for (let i = 0; i < 50; i++) store.add('rx', enc(`line ${i}\n`));
    store.feed(enc('$1\n$2\n'));
    expect([store.revision, store.shownCount, frames.length]).toEqual([0, 50, 1]);
    frame();
    frame();
    expect(store.revision).toBe(1);

    // The filter scan runs in later tasks; its matches are announced the same way.
    store.setFilter('line 4', false, false, false);
    while (later.length) later.shift()!();
    expect([store.shownCount, frames.length]).toEqual([11, 1]);
    frame();
    expect(store.revision).toBe(2);

    store.setHeight(300);
    store.setParse(true);
    expect([store.height, store.parse]).toEqual([300, true]);
    store.clear();
    frame();
    expect([store.revision, store.shownCount, frames.length]).toEqual([3, 0, 0]);
  });

  it('the status-bar button and the panel agree on whether it is shown, and the choice is kept', () => {
    const storage = new MemoryStorage();
    const open = writable(false);
    const plugins: TerminalPlugins = {};
    const store = createDataStream({
      storage,
      preferences: { get: () => ({ ...DEFAULT_PREFERENCES }), values: writable({ ...DEFAULT_PREFERENCES }) },
      plugins,
      open,
      chart: writable({ summary: { protocol: 'auto' } }),
    });
    open.set(true);
    expect(store.open).toBe(true);
    plugins.stream!.bytes(enc('$1,2\n$3,4\n'));
    expect(store.frames.map((f) => f.values)).toEqual([[3, 4]]);
    store.toggle(false); // the panel's own close button
    expect(get(open)).toBe(false);
    expect(JSON.parse(storage.getItem('serial.stream')!)).toEqual({ open: false, height: 220, parse: true });
    open.set(true);
    expect(store.open).toBe(true);
  });

  it('keyed JSON channels take columns by name; missing ones are NaN', () => {
    const { store } = makeStore();
    store.feed(enc('{"ch":{"temp":1,"rpm":2}}{"ch":{"temp":3,"rpm":4,"x":5}}{"ch":{"temp":6,"x":7}}'));
    expect(store.channels).toBe(3);
    expect(store.channelKeys).toEqual(['temp', 'rpm', 'x']);
    expect(store.frames.map((f) => f.values)).toEqual([
      [1, 2],
      [3, 4, 5],
      [6, NaN, 7],
    ]);
    expect(valueCell(store.frames[2].values[1], 3)).toBe('-');
    expect(channelTitles(3, store.channelKeys, [{ name: 'Temperature', protocolKey: 'temp' }])).toEqual(['Temperature', 'rpm', 'x']);
    expect(channelTitles(2, [null, null], [{ name: 'A' }])).toEqual(['A', 'CH2']);
  });

  it('parses only while open; opening resynchronises (the first FireWater line is dropped)', () => {
    const { store, saved } = makeStore(false);
    store.feed(enc('$1\n'));
    expect(store.frames).toHaveLength(0);
    store.toggle();
    store.feed(enc('$2\n$3\n'));
    expect(store.frames.map((f) => f.values)).toEqual([[3]]);
    expect(saved.at(-1)).toEqual({ open: true, height: 220, parse: true });
  });

  it('25000 raw rows keep the newest 20000 after the current task; numbering continues', () => {
    const { store, run } = makeStore();
    for (let i = 0; i < 25000; i++) store.add('rx', Uint8Array.of(i & 0xff));
    expect(store.rows).toHaveLength(25000);
    run();
    expect(store.rows).toHaveLength(MAX_ROWS);
    expect(store.rows[0].idx).toBe(5001);
    expect(store.dropped).toBe(5000);
    store.add('tx', Uint8Array.of(1));
    expect(store.rows.at(-1)!.idx).toBe(25001);
    store.add('rx', new Uint8Array(0));
    expect(store.rows).toHaveLength(MAX_ROWS + 1);
  });

  it('raw data over 16 MiB drops the oldest rows but always keeps one', () => {
    const { store, run } = makeStore();
    store.add('rx', new Uint8Array(10 * 1024 * 1024));
    store.add('rx', new Uint8Array(10 * 1024 * 1024));
    run();
    expect(store.rows.map((r) => r.idx)).toEqual([2]);
    store.add('rx', new Uint8Array(20 * 1024 * 1024));
    run();
    expect(store.rows.map((r) => r.idx)).toEqual([3]);
  });

  it('filter "TX" in the raw view finds sent rows and received rows containing tx, in slices', () => {
    const { store, run } = makeStore();
    store.setParse(false);
    store.add('tx', enc('hello'));
    store.add('rx', enc('no match'));
    store.add('rx', enc('ctx=1'));
    for (let i = 0; i < 300; i++) store.add('rx', enc('x'));
    store.setFilter('TX', false, false, false);
    expect(store.scanning).toBe(true);
    run();
    expect(store.scanning).toBe(false);
    expect(store.matches).toEqual([1, 3]);
    expect(store.shownRow(1)).toMatchObject({ idx: 3 });
    store.setFilter('TX', false, false, true);
    run();
    expect(store.shownCount).toBe(301);
  });

  it('clear empties rows, columns and numbering', () => {
    const { store } = makeStore();
    store.add('rx', enc('a'));
    store.feed(enc('{"v":[1,2]}'));
    store.clear();
    expect([store.rows.length, store.frames.length, store.channels]).toEqual([0, 0, 0]);
    store.add('rx', enc('b'));
    expect(store.rows[0].idx).toBe(1);
  });

  it('loads stored settings strictly', () => {
    expect(loadStored({ open: 'yes', height: 'x', parse: 0 })).toEqual({ open: false, height: 220, parse: true });
    expect(loadStored({ open: true, height: 300, parse: false })).toEqual({ open: true, height: 300, parse: false });
    expect(loadStored(null)).toEqual({ open: false, height: 220, parse: true });
  });
});

describe('data stream cells', () => {
  it('raw content: hex pairs, escaped control characters, cut at 512 bytes', () => {
    expect(hexText(Uint8Array.of(1, 0xab, 0x0d))).toBe('01 AB 0D');
    expect(escapedText(Uint8Array.of(0x41, 1, 9, 13, 10, 0x7f), 'utf-8')).toBe('A\\x01\\t\\r\\n\\x7F');
    expect(escapedText(Uint8Array.of(0xc4, 0xe3), 'gbk')).toBe('你');
    expect(escapedText(enc('ok'), 'no-such-encoding')).toBe('ok');
    expect(contentCell(new Uint8Array(600).fill(0x61), false, 'utf-8')).toBe('a'.repeat(512) + ' …');
  });

  it('values: readouts round without a minus zero; exports use 7 significant digits', () => {
    expect(valueCell(-0.0001, 3)).toBe('0.000');
    expect(valueCell(42, 3)).toBe('42');
    expect(exportValue(NaN)).toBe('');
    expect(exportValue(3.14159265)).toBe('3.141593');
    expect(exportValue(0.5)).toBe('0.5');
    expect(exportValue(12)).toBe('12');
  });

  it('CSV quotes fields with commas, quotes or line feeds and ends lines with CR LF', () => {
    const csv = tableText(
      ['#', 'Content'],
      [
        ['1', 'a,b'],
        ['2', 'say "hi"'],
      ],
      true,
    );
    expect(csv).toBe('\ufeff#,Content\r\n1,"a,b"\r\n2,"say ""hi"""\r\n');
    expect(tableText(['#', 'C'], [['1', 'x']], false)).toBe('#\tC\n1\tx');
  });
});

describe('data stream copy and export rows', () => {
  it('parsed rows: NaN and columns a row never had give empty cells; values keep 7 significant digits', async () => {
    const { exportTable } = await import('../../../src/datastream/exportRows');
    const { store } = makeStore();
    store.feed(enc('{"ch":{"a":1.23456789}}{"ch":{"b":2,"c":0.5}}'));
    const { rows } = exportTable(store, []);
    expect(rows.map((r) => [r[0], r[2], r[3], ...r.slice(4)])).toEqual([
      ['1', 'JSON', '23', '1.234568', '', ''],
      ['2', 'JSON', '22', '', '2', '0.5'],
    ]);
  });

  it('raw rows carry the whole content, not cut at 512 bytes, and only the matching rows while filtering', async () => {
    const { exportTable } = await import('../../../src/datastream/exportRows');
    const { store, run } = makeStore();
    store.setParse(false);
    store.add('rx', new Uint8Array(600).fill(0x61));
    store.add('tx', enc('go'));
    expect(exportTable(store, [])!.rows[0][4]).toBe('a'.repeat(600));
    store.setFilter('go', false, false, false);
    run();
    expect(exportTable(store, []).rows).toEqual([['2', expect.any(String), 'TX', '2', 'go']]);
  });
});
