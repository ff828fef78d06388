// What the network area shows: a shuffle bag over the toys (and, for TCP and
// UDP, an empty candidate that leaves the kind's animation visible; with the
// tribute skin, its board, shown first once per activation).
import { TOY_IDS } from './registry';

export const NONE = 'none';
export const TRIBUTE = 'tribute';

export type NetKind = 'TCP-S' | 'TCP-C' | 'UDP' | 'BLE';

export class ToyRotation {
  private bag: string[] = [];
  private tribute = false;
  private tributeShown = false;
  private kind: NetKind | null = null;
  shown: string | null = null;

  constructor(private readonly random: () => number = Math.random) {}

  candidates(kind: NetKind): string[] {
    const list = [...TOY_IDS];
    if (kind !== 'BLE') list.push(NONE);
    if (this.tribute) list.push(TRIBUTE);
    return list;
  }

  /** The selected entry is a network or BLE kind; a different kind picks anew. */
  select(kind: NetKind): string {
    if (kind === this.kind && this.shown !== null) return this.shown;
    this.kind = kind;
    return this.next();
  }

  /** Takes the next candidate (for the current kind) out of the bag. */
  next(): string {
    const kind = this.kind ?? 'BLE';
    const candidates = this.candidates(kind);
    if (this.tribute && !this.tributeShown) {
      this.tributeShown = true;
      this.bag = this.bag.filter((c) => c !== TRIBUTE);
      return (this.shown = TRIBUTE);
    }
    this.bag = this.bag.filter((c) => candidates.includes(c));
    let at = this.bag.findIndex((c) => c !== this.shown);
    if (at < 0) {
      this.bag = this.shuffled(candidates);
      at = this.bag.findIndex((c) => c !== this.shown);
    }
    const [choice] = this.bag.splice(at, 1);
    return (this.shown = choice);
  }

  /**
   * The tribute skin became active or inactive. Answers the new choice when
   * the shown drawing must change (null otherwise).
   */
  setTribute(active: boolean): string | null {
    if (active === this.tribute) return null;
    this.tribute = active;
    if (active) {
      this.tributeShown = false;
      return this.kind ? this.next() : null;
    }
    return this.shown === TRIBUTE && this.kind ? this.next() : null;
  }

  private shuffled(list: string[]): string[] {
    const out = [...list];
    for (let i = out.length - 1; i > 0; i--) {
      const j = Math.floor(this.random() * (i + 1));
      [out[i], out[j]] = [out[j], out[i]];
    }
    return out;
  }
}
