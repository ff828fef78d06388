import { describe, expect, it } from 'vitest';
import { NONE, TRIBUTE, ToyRotation } from '../../../src/connection/toys/rotation';
import { TOY_IDS } from '../../../src/connection/toys/registry';

function seeded(seed = 7): () => number {
  let s = seed;
  return () => ((s = (s * 1103515245 + 12345) % 2 ** 31) / 2 ** 31);
}

describe('the network area rotation', () => {
  it('switching TCP-C and UDP never repeats and shows every candidate once per bag', () => {
    const r = new ToyRotation(seeded());
    const shown: string[] = [];
    for (let i = 0; i < 14 * 4; i++) shown.push(r.select(i % 2 ? 'UDP' : 'TCP-C'));
    for (let i = 1; i < shown.length; i++) expect(shown[i]).not.toBe(shown[i - 1]);
    // Bags of 14 (13 toys and the empty candidate), taken one after another.
    for (let bag = 0; bag < 4; bag++) {
      expect(new Set(shown.slice(bag * 14, bag * 14 + 14))).toEqual(new Set([...TOY_IDS, NONE]));
    }
  });

  it('BLE always shows a toy, and the same kind again keeps what is shown', () => {
    const r = new ToyRotation(seeded(3));
    for (let i = 0; i < 40; i++) {
      const first = r.select(i % 2 ? 'BLE' : 'UDP');
      if (i % 2) expect(first).not.toBe(NONE);
      expect(r.select(i % 2 ? 'BLE' : 'UDP')).toBe(first);
    }
  });

  it('the tribute board comes first once per activation and leaves with the skin', () => {
    const r = new ToyRotation(seeded(5));
    r.select('TCP-S');
    expect(r.setTribute(true)).toBe(TRIBUTE);
    expect(r.setTribute(true)).toBeNull();
    const next = r.select('UDP');
    expect(next).not.toBe(TRIBUTE);
    const left = r.setTribute(false);
    expect(left).toBeNull(); // the board was not showing: nothing changes
    r.setTribute(true);
    expect(r.shown).toBe(TRIBUTE);
    const after = r.setTribute(false);
    expect(after).not.toBeNull();
    expect(after).not.toBe(TRIBUTE);
    for (let i = 0; i < 30; i++) expect(r.select(i % 2 ? 'BLE' : 'TCP-C')).not.toBe(TRIBUTE);
  });

  it('a skin activated while no network kind is selected shows its board at the next selection', () => {
    const r = new ToyRotation(seeded(9));
    expect(r.setTribute(true)).toBeNull();
    expect(r.select('BLE')).toBe(TRIBUTE);
  });
});
