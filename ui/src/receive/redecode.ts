// Re-decoding the text records of the history after the encoding changed.

import type { ReceiveRecord } from './records';

/**
 * Decodes every rx record that holds raw bytes again with `decoder`, in
 * order. A record is decoded in streaming mode when the next rx record
 * continues its frame, and the last one when its frame is still open, so that
 * a character split across pieces comes out whole. Returns the last
 * character of the open frame's text ('' when none).
 */
export function redecodeHistory(history: ReceiveRecord[], decoder: TextDecoder, lastFrameOpen: boolean): string {
  let lastRx = -1;
  for (let i = history.length - 1; i >= 0; i--) {
    if (history[i].type === 'rx') {
      lastRx = i;
      break;
    }
  }
  let lastChar = '';
  for (let i = 0; i < history.length; i++) {
    const r = history[i];
    if (r.type !== 'rx') continue;
    let next: ReceiveRecord | undefined;
    for (let j = i + 1; j < history.length; j++) {
      if (history[j].type === 'rx') {
        next = history[j];
        break;
      }
    }
    const stream = next ? next.continuation === true : i === lastRx && lastFrameOpen;
    if (!r.raw) {
      if (!stream) decoder.decode();
      continue;
    }
    r.text = decoder.decode(r.raw, { stream });
    if (i === lastRx && lastFrameOpen && r.text !== '') lastChar = r.text[r.text.length - 1];
  }
  return lastChar;
}
