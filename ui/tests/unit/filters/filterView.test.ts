import { describe, expect, it } from 'vitest';
import { FilterView, entryText, type FilterChange } from '../../../src/filters/filterView';
import { FilterTabs } from '../../../src/filters/filterTabs';
import type { ReceiveRecord } from '../../../src/receive/records';

const rx = (text: string, idx: number, continuation = false): ReceiveRecord => ({ type: 'rx', idx, ts: '10:00:00.000', text, continuation });
const sys = (text: string): ReceiveRecord => ({ type: 'sys', ts: '10:00:00.000', text });

function makeView(history: ReceiveRecord[] = [], limits = { maxChars: 200000, maxFrames: 5000 }) {
  const source = { history, timestamps: false, ...limits };
  const deferred: (() => void)[] = [];
  let clock = 0;
  const view = new FilterView('v1', 'Filter 1', source, { now: () => (clock += 4), defer: (fn) => deferred.push(fn) });
  const changes: FilterChange[] = [];
  view.onChange((c) => changes.push(c));
  const runAll = () => {
    while (deferred.length) deferred.shift()!();
  };
  const texts = () => view.entries.map((e) => e.text);
  return { view, source, deferred, runAll, changes, texts };
}

const filter = (text: string, regex = false) => ({ text, caseSens: false, regex });

describe('filter view', () => {
  it('a frame in three pieces with the keyword only in the third shows the whole frame then', () => {
    const { view, texts, changes } = makeView();
    view.setFilter(filter('ERR'), false);
    view.append(rx('temp=', 1));
    view.append(rx('21 ', 1, true));
    expect(texts()).toEqual([]);
    view.append(rx('ERR\n', 1, true));
    expect(texts()).toEqual(['temp=21 ERR\n']);
    expect(changes.filter((c) => c.type === 'show')).toHaveLength(1);
    expect(view.countText).toBe('1/1');
  });

  it('"!" hides matching lines, highlights nothing, and removes an entry that starts to match', () => {
    const { view, texts } = makeView();
    view.setFilter(filter('ERR'), true);
    view.append(rx('ok\n', 1));
    view.append(sys('[SYS] ERR port'));
    view.append(rx('fine', 2));
    expect(texts()).toEqual(['ok\n', 'fine']);
    view.append(rx(' ERR', 2, true));
    expect(texts()).toEqual(['ok\n']);
    expect(view.countText).toBe('1/3');
    expect(view.highlights('ERR')).toEqual([]);
  });

  it('an invalid expression shows every record and no count', () => {
    const { view, texts } = makeView();
    view.setFilter(filter('a[b', true), false);
    view.append(rx('x', 1));
    view.append(rx('y', 2));
    expect(texts()).toEqual(['x', 'y']);
    expect(view.matcher.invalid).toBe(true);
    expect(view.countText).toBe('');
  });

  it('rebuilds in slices, picks up records that arrive meanwhile, and survives front trimming', () => {
    const history = Array.from({ length: 100 }, (_, i) => rx(i % 2 ? `odd ${i}\n` : `even ${i}\n`, i + 1));
    const { view, deferred, runAll, texts, changes } = makeView(history);
    view.setFilter(filter('odd'), false);
    expect(view.rebuilding).toBe(true);
    expect(deferred).toHaveLength(1);
    expect(view.countText).toMatch(/ …$/);
    // Records that arrive while rebuilding reach the view through the rebuild only.
    view.append(rx('odd late\n', 101));
    history.push(rx('odd late\n', 101));
    history.splice(0, 10);
    runAll();
    expect(view.rebuilding).toBe(false);
    expect(texts()).toContain('odd late\n');
    expect(texts().filter((t) => t === 'odd late\n')).toHaveLength(1);
    expect(changes.at(-2)?.type).toBe('replace');
    expect(view.countText).toBe(`${texts().length}/${view.total}`);
  });

  it('a newer rebuild or a clear stops the older one', () => {
    const history = Array.from({ length: 200 }, (_, i) => rx(`line ${i}\n`, i + 1));
    const { view, deferred, runAll } = makeView(history);
    view.setFilter(filter('line'), false);
    const stale = deferred.shift()!;
    view.clear();
    stale();
    runAll();
    expect(view.entries).toHaveLength(0);
    expect(view.countText).toBe('0/0');
  });

  it('trims the oldest entries to 80 % of the frame limit, keeping the newest', () => {
    const { view, texts } = makeView([], { maxChars: 200000, maxFrames: 10 });
    for (let i = 1; i <= 11; i++) view.append(rx(`f${i}\n`, i));
    expect(texts()).toEqual(['f4\n', 'f5\n', 'f6\n', 'f7\n', 'f8\n', 'f9\n', 'f10\n', 'f11\n']);
  });

  it('entry text: time prefix unless a continuation; tx and sys lose their final line feed', () => {
    expect(entryText({ type: 'sys', ts: '01:02:03.004', text: '[SYS] open\n' }, true)).toBe('[01:02:03.004] [SYS] open');
    expect(entryText(rx('more', 1, true), true)).toBe('more');
    expect(entryText({ type: 'rx', idx: 1, data: Uint8Array.from([1, 0xab]), breakAfter: true }, false)).toBe('01 AB \n');
  });
});

describe('filter tabs', () => {
  function makeTabs() {
    const recordFns: ((r: readonly ReceiveRecord[]) => void)[] = [];
    const rebuildFns: (() => void)[] = [];
    const feed = {
      history: [] as ReceiveRecord[],
      timestamps: false,
      maxChars: 200000,
      maxFrames: 5000,
      onRecords: (fn: (r: readonly ReceiveRecord[]) => void) => (recordFns.push(fn), () => undefined),
      onRebuild: (fn: () => void) => (rebuildFns.push(fn), () => undefined),
    };
    const tabs = new FilterTabs(feed, (n) => `Filter ${n}`, { defer: (fn) => fn() });
    return { tabs, feed, push: (r: ReceiveRecord) => (feed.history.push(r), recordFns.forEach((f) => f([r]))), rebuild: () => rebuildFns.forEach((f) => f()) };
  }

  it('numbers views without reuse, activates new ones and returns to main when the active one closes', () => {
    const { tabs } = makeTabs();
    const a = tabs.add();
    const b = tabs.add();
    expect([a.id, b.id, a.name]).toEqual(['v1', 'v2', 'Filter 1']);
    expect(tabs.active).toBe('v2');
    tabs.close('v2');
    expect(tabs.active).toBe('main');
    expect(tabs.add().id).toBe('v3');
    tabs.activate('v1');
    tabs.close('v3');
    expect(tabs.active).toBe('v1');
  });

  it('renaming to blanks keeps the old name; names are trimmed', () => {
    const { tabs } = makeTabs();
    const v = tabs.add();
    tabs.rename(v.id, '   ');
    expect(v.name).toBe('Filter 1');
    tabs.rename(v.id, '  errors ');
    expect(v.name).toBe('errors');
  });

  it('builds a new view from the history and follows new records and clears', () => {
    const { tabs, feed, push, rebuild } = makeTabs();
    push(rx('before\n', 1));
    const v = tabs.add();
    push(rx('after\n', 2));
    expect(v.entries.map((e) => e.text)).toEqual(['before\n', 'after\n']);
    feed.history.length = 0;
    rebuild();
    expect(v.entries).toHaveLength(0);
  });
});
