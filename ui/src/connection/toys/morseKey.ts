// A Morse key: short presses are dots, long ones dashes; a pause ends a letter.
import { alpha, lamp, MONO, roundRect, text } from './paint';
import type { Toy } from './types';

export const DASH_S = 0.22;
export const LETTER_GAP_S = 0.7;
export const KEPT_LETTERS = 8;

const CODE: Record<string, string> = {
  '.-': 'A', '-...': 'B', '-.-.': 'C', '-..': 'D', '.': 'E', '..-.': 'F', '--.': 'G', '....': 'H', '..': 'I',
  '.---': 'J', '-.-': 'K', '.-..': 'L', '--': 'M', '-.': 'N', '---': 'O', '.--.': 'P', '--.-': 'Q', '.-.': 'R',
  '...': 'S', '-': 'T', '..-': 'U', '...-': 'V', '.--': 'W', '-..-': 'X', '-.--': 'Y', '--..': 'Z',
};

export function morseLetter(code: string): string {
  return CODE[code] ?? '?';
}

export interface MorseKey extends Toy {
  code: string;
  letters: string;
  pressedAt: number | null;
  releasedAt: number;
  /** Turns a finished code into a letter once the pause is long enough. */
  step(t: number): void;
}

export function createMorseKey(): MorseKey {
  return {
    id: 'morse',
    code: '',
    letters: '',
    pressedAt: null,
    releasedAt: 0,
    step(t) {
      if (this.pressedAt === null && this.code !== '' && t - this.releasedAt >= LETTER_GAP_S) {
        this.letters = (this.letters + morseLetter(this.code)).slice(-KEPT_LETTERS);
        this.code = '';
      }
    },
    down(_x, _y, t) {
      this.step(t);
      this.pressedAt = t;
      return true;
    },
    up(_x, _y, t) {
      if (this.pressedAt === null) return false;
      this.code += t - this.pressedAt < DASH_S ? '.' : '-';
      this.pressedAt = null;
      this.releasedAt = t;
      return true;
    },
    draw(g, p, t) {
      this.step(t);
      const pressed = this.pressedAt !== null;
      // Base and lever
      roundRect(g, 20, 62, 96, 12, 3);
      g.fillStyle = alpha(p.text, 0.75);
      g.fill();
      g.save();
      g.translate(36, 58);
      g.rotate(pressed ? 0.07 : 0);
      roundRect(g, 0, -5, 74, 6, 2);
      g.fillStyle = p.muted;
      g.fill();
      g.restore();
      g.beginPath();
      g.arc(36, 58, 4, 0, Math.PI * 2);
      g.fillStyle = p.text;
      g.fill();
      g.beginPath();
      g.ellipse(102, pressed ? 54 : 49, 11, 6, 0, 0, Math.PI * 2);
      g.fillStyle = p.accent;
      g.fill();
      lamp(g, 132, 24, 6, pressed, p.accent, p);
      text(g, this.code, 176, 30, p.accent, 16, 'center', MONO, '700');
      roundRect(g, 140, 52, 88, 22, 4);
      g.fillStyle = alpha(p.muted, 0.12);
      g.fill();
      text(g, this.letters || '_', 184, 63.5, p.text, 12, 'center', MONO, '700');
    },
  };
}
