// A 16 × 2 character display typing one of five messages; a click shows the next.
import { alpha, MONO, roundRect } from './paint';
import type { Toy } from './types';

export const MESSAGES: readonly [string, string][] = [
  ['Hello, World!', 'Baud: 115200'],
  ['UART   OK', 'TX:42   RX:42'],
  ['ESP32  BLE', 'Connected'],
  ['Temp: 25.3C', 'Hum : 48%'],
  ['Ready.', '> _'],
];
export const CHAR_S = 0.06;

/** The two lines as typed so far, `s` seconds after the message was shown. */
export function typedLines(message: readonly [string, string], s: number): [string, string] {
  const n = Math.max(0, Math.floor(s / CHAR_S + 1e-9));
  const [a, b] = message;
  return [a.slice(0, n), b.slice(0, Math.max(0, n - a.length))];
}

export function createCharDisplay(): Toy & { index: number; shownAt: number } {
  return {
    id: 'lcd',
    index: 0,
    shownAt: 0,
    down(_x, _y, t) {
      this.index = (this.index + 1) % MESSAGES.length;
      this.shownAt = t;
      return true;
    },
    draw(g, p, t) {
      roundRect(g, 14, 10, 212, 72, 6);
      g.fillStyle = alpha(p.text, 0.8);
      g.fill();
      roundRect(g, 24, 20, 192, 52, 3);
      g.fillStyle = '#9bc53d';
      g.fill();
      const lines = typedLines(MESSAGES[this.index], t - this.shownAt);
      const cw = 12;
      for (let row = 0; row < 2; row++) {
        for (let col = 0; col < 16; col++) {
          const x = 24 + 1 + col * cw;
          const y = 24 + row * 23;
          g.fillStyle = 'rgba(40,70,10,0.12)';
          g.fillRect(x, y, cw - 2, 20);
          const ch = lines[row][col];
          if (ch && ch !== ' ') {
            g.fillStyle = '#1f3a0a';
            g.font = `700 15px ${MONO}`;
            g.textAlign = 'center';
            g.textBaseline = 'middle';
            g.fillText(ch, x + (cw - 2) / 2, y + 11);
          }
        }
      }
    },
  };
}
