import { describe, expect, it } from 'vitest';
import { BLOCK_CHARS, blockCut } from '../../../src/receive/blocks';

describe('blockCut', () => {
  it.each([
    ['block not full yet', 'ab\ncd', BLOCK_CHARS - 1, -1],
    ['full block: after the first line feed', 'ab\ncd\nef', BLOCK_CHARS, 3],
    ['full block, no line feed: the run stays in the line', 'abcdef', BLOCK_CHARS * 4, -1],
    ['full block, line feed only at the end: nothing left to move', 'abc\n', BLOCK_CHARS, -1],
    ['full block, run starting with a line feed', '\nabc', BLOCK_CHARS, 1],
    ['CR LF stays together in the old block', 'ab\r\ncd', BLOCK_CHARS, 4],
  ])('%s', (_name, text, chars, want) => {
    expect(blockCut(text, chars)).toBe(want);
  });

  it('text streamed mid-line in runs keeps every block near the limit and loses nothing', () => {
    // The view's rule applied to a stream whose runs never start at a line start.
    const line = 'x'.repeat(37) + '\r\n';
    const stream = line.repeat(5000);
    const blocks: string[] = [''];
    for (let at = 0; at < stream.length; at += 3001) {
      let run = stream.slice(at, at + 3001);
      const cut = blockCut(run, blocks[blocks.length - 1].length);
      if (cut > 0) {
        blocks[blocks.length - 1] += run.slice(0, cut);
        run = run.slice(cut);
        blocks.push('');
      }
      blocks[blocks.length - 1] += run;
    }
    expect(blocks.join('')).toBe(stream);
    expect(Math.max(...blocks.map((b) => b.length))).toBeLessThan(BLOCK_CHARS + 3001 + line.length);
    // Every block after the first starts a line.
    for (const b of blocks.slice(1)) expect(b.startsWith('x')).toBe(true);
    expect(blocks.length).toBeGreaterThan(stream.length / (BLOCK_CHARS + 3001));
  });
});
