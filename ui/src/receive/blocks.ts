// Where the main view starts a new block inside a run of rx text.
//
// The view keeps its text in blocks of about BLOCK_CHARS characters, so that
// an update lays out the last block only and blocks off screen are skipped.
// Text that flows on without a break at the start of a run (a device that
// sends without pause, cut into pieces mid-line) would otherwise keep joining
// the last block without end.

export const BLOCK_CHARS = 4096;

/**
 * The offset in `text` (an rx run joining a block that already holds
 * `blockChars` characters) after which a new block begins: just after its
 * first line feed, so the run's first line stays whole in the old block.
 * -1 when the block is not full yet or the run has no line feed before its end.
 */
export function blockCut(text: string, blockChars: number): number {
  if (blockChars < BLOCK_CHARS) return -1;
  const cut = text.indexOf('\n') + 1;
  return cut > 0 && cut < text.length ? cut : -1;
}
