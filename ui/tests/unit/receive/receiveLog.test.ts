import { describe, expect, it } from 'vitest';
import { ReceiveLog, type ViewChange } from '../../../src/receive/receiveLog';
import type { ReceiveRecord } from '../../../src/receive/records';

function makeLog() {
  const timers: (() => void)[] = [];
  const later: (() => void)[] = [];
  const log = new ReceiveLog({ setTimer: (fn) => timers.push(fn), clearTimer: () => timers.splice(0), later: (fn) => later.push(fn) });
  const changes: ViewChange[] = [];
  log.onView((c) => changes.push(c));
  const drawn = () => changes.filter((c) => c.type === 'append').map((c) => (c as { run: { text: string } }).run.text);
  return { log, timers, later, changes, drawn };
}

const rx = (text: string): ReceiveRecord => ({ type: 'rx', ts: '00:00:00.000', text });

describe('receive log', () => {
  it('a burst of 10000 one-character frames draws only the newest within the budget and keeps 5000 in history', () => {
    const { log, timers, later, drawn } = makeLog();
    const seen: number[] = [];
    log.onRecords((r) => seen.push(r.length));
    log.pushReceiveRecords(Array.from({ length: 10000 }, (_, i) => rx(String(i % 10))));
    expect(timers).toHaveLength(1);
    timers.shift()!();
    expect(drawn()[0]).toHaveLength(4096);
    expect(seen).toEqual([10000]);
    later.forEach((fn) => fn());
    expect(log.history).toHaveLength(5000);
  });

  it('a system line draws the pending batch first, then a line of its own without its line feed', () => {
    const { log, drawn } = makeLog();
    log.pushReceiveRecords([rx('part')]);
    log.writeSystemLine('[SYS] Port closed\n');
    expect(drawn()).toEqual(['part', '[SYS] Port closed']);
  });

  it('trims whole runs down to 80 % once the view holds more than the limit', () => {
    const { log, changes } = makeLog();
    log.maxChars = 10000;
    for (let i = 0; i < 12; i++) log.writeSystemLine('x'.repeat(999) + '\n');
    const trim = changes.find((c) => c.type === 'trim');
    // The 11th line took the view to 11000 characters: the oldest three runs go at once.
    expect(trim).toEqual({ type: 'trim', runs: 3, chars: 3000 });
    expect(log.displayedChars).toBe(9000);
    expect(log.history).toHaveLength(12);
  });

  it('groups runs into blocks of about 4096 characters that start at a line start', () => {
    const { log, changes } = makeLog();
    for (let i = 0; i < 6; i++) log.writeSystemLine('y'.repeat(1000));
    const blocks = changes.flatMap((c) => (c.type === 'append' ? [c.run.block] : []));
    expect(blocks).toEqual([0, 0, 0, 0, 0, 1]);
  });

  it('a full redraw with timestamps applies prefixes from the history', () => {
    const { log, drawn, changes } = makeLog();
    log.pushReceiveRecords([rx('a\nb\n')]);
    log.writeSendLine('[TX] q\n', 1);
    log.timestamps = true;
    changes.length = 0;
    log.rebuild();
    expect(changes[0]).toEqual({ type: 'reset' });
    expect(drawn()[0]).toBe('[00:00:00.000] a\n[00:00:00.000] b\n');
    expect(drawn()[1]).toMatch(/^\[\d\d:\d\d:\d\d\.\d{3}\] \[TX\] q$/);
  });
});
