import { describe, expect, it } from 'vitest';
import { resistorText, stepBand } from '../../../src/connection/toys/resistor';
import { byteText, createByteSwitches, SWITCH_RECTS } from '../../../src/connection/toys/byteSwitches';
import { createSevenSegment, INITIAL_DIGITS, segmentRects } from '../../../src/connection/toys/sevenSegment';
import { createLogicGate, gateOutput, GATE_BODY, INPUT_A } from '../../../src/connection/toys/logicGate';
import { createRgbLed, ledColor } from '../../../src/connection/toys/rgbLed';
import { createMorseKey, morseLetter } from '../../../src/connection/toys/morseKey';
import { createKeyboard, keyAt, keyFrequency } from '../../../src/connection/toys/keyboard';
import { CLK_BUTTON, createShiftRegister, DATA_BUTTON, shiftIn } from '../../../src/connection/toys/shiftRegister';
import { createTrafficLight, trafficPhase } from '../../../src/connection/toys/trafficLight';
import { createDice } from '../../../src/connection/toys/dice';
import { createLampsFuse, FUSE_RECT, SWITCH_RECTS as LAMP_SWITCHES } from '../../../src/connection/toys/lampsFuse';
import { CENTRE, createJoystick, joystickReading, readingText } from '../../../src/connection/toys/joystick';
import { createCharDisplay, typedLines, MESSAGES } from '../../../src/connection/toys/charDisplay';
import { createTributeBoard, isDarkBackground, SWEEP_EVERY_S } from '../../../src/connection/toys/tributeBoard';
import type { Rect } from '../../../src/connection/toys/geometry';
import type { ToyServices } from '../../../src/connection/toys/types';

const centre = (r: Rect): [number, number] => [r.x + r.w / 2, r.y + r.h / 2];
const services = (over: Partial<ToyServices> = {}): ToyServices => ({ tone: () => undefined, random: () => 0.5, picture: () => null, ...over });

describe('resistor', () => {
  it.each([
    [[4, 7, 2], '4.7 kΩ ±5%'],
    [[1, 0, 0], '10 Ω ±5%'],
    [[9, 9, 1], '990 Ω ±5%'],
    [[3, 3, 4], '330 kΩ ±5%'],
    [[1, 2, 5], '1.2 MΩ ±5%'],
    [[9, 9, 6], '99 MΩ ±5%'],
  ])('bands %j read %s', (bands, text) => expect(resistorText(bands)).toBe(text));

  it('bands wrap: first 9→1, second 9→0, multiplier 6→0', () => {
    expect(stepBand([9, 9, 6], 0)).toEqual([1, 9, 6]);
    expect(stepBand([9, 9, 6], 1)).toEqual([9, 0, 6]);
    expect(stepBand([9, 9, 6], 2)).toEqual([9, 9, 0]);
  });
});

describe('byte switches and seven segments', () => {
  it('start at 0xA5; the leftmost switch flips bit 7', () => {
    const toy = createByteSwitches();
    expect(byteText(toy.value)).toBe('0xA5 = 165');
    expect(toy.down!(...centre(SWITCH_RECTS[0]), 0)).toBe(true);
    expect(byteText(toy.value)).toBe('0x25 = 37');
    expect(toy.down!(0, 0, 0)).toBe(false);
  });

  it('a click toggles exactly the segment under it', () => {
    const toy = createSevenSegment();
    expect(toy.digits).toEqual(INITIAL_DIGITS);
    toy.down!(...centre(segmentRects(1)[6]), 0); // the middle bar of the 0
    expect(toy.digits[1]).toBe(INITIAL_DIGITS[1] | 64);
    expect(toy.digits.filter((d, i) => d !== INITIAL_DIGITS[i])).toHaveLength(1);
  });
});

describe('logic gate and RGB LED', () => {
  it.each([
    ['AND', [0, 0, 0, 1]],
    ['OR', [0, 1, 1, 1]],
    ['XOR', [0, 1, 1, 0]],
    ['NAND', [1, 1, 1, 0]],
    ['NOR', [1, 0, 0, 0]],
  ] as const)('%s truth table', (gate, outs) => {
    expect([gateOutput(gate, 0, 0), gateOutput(gate, 0, 1), gateOutput(gate, 1, 0), gateOutput(gate, 1, 1)]).toEqual(outs);
  });

  it('inputs flip and the gate cycles AND → OR → XOR → NAND → NOR → AND', () => {
    const toy = createLogicGate();
    expect([toy.gate, toy.a, toy.b]).toEqual(['AND', 1, 0]);
    toy.down!(...centre(INPUT_A), 0);
    expect(toy.a).toBe(0);
    const seen = [];
    for (let i = 0; i < 5; i++) {
      toy.down!(...centre(GATE_BODY), 0);
      seen.push(toy.gate);
    }
    expect(seen).toEqual(['OR', 'XOR', 'NAND', 'NOR', 'AND']);
  });

  it('the LED mixes its channels', () => {
    expect(createRgbLed().on).toEqual([true, false, true]);
    expect(ledColor([true, false, true])).toBe('rgb(255,0,255)');
    expect(ledColor([false, false, false])).toBeNull();
  });
});

describe('Morse key', () => {
  it('short and long presses make a letter after the pause; unknown codes are "?"', () => {
    const toy = createMorseKey();
    const press = (at: number, len: number) => {
      toy.down!(0, 0, at);
      toy.up!(0, 0, at + len);
    };
    press(0, 0.1); // .
    press(0.3, 0.3); // -
    toy.step(1.28);
    expect([toy.code, toy.letters]).toEqual(['.-', '']);
    toy.step(1.31);
    expect([toy.code, toy.letters]).toEqual(['', 'A']);
    for (let i = 0; i < 6; i++) press(2 + i * 0.3, 0.3); // ------
    toy.step(10);
    expect(toy.letters).toBe('A?');
    expect(morseLetter('...')).toBe('S');
  });

  it('keeps the last eight letters', () => {
    const toy = createMorseKey();
    for (let i = 0; i < 10; i++) {
      toy.down!(0, 0, i);
      toy.up!(0, 0, i + 0.1);
    }
    toy.step(20);
    expect(toy.letters).toBe('EEEEEEEE');
  });
});

describe('keyboard', () => {
  it('white and black keys play 261.63 Hz × 2^(n/12); black keys lie on top', () => {
    const played: number[] = [];
    const toy = createKeyboard(services({ tone: (f) => played.push(f) }));
    const c = keyAt(30, 75)!;
    const cSharp = keyAt(48, 30)!;
    expect([c.semitones, c.black, cSharp.semitones, cSharp.black]).toEqual([0, false, 1, true]);
    toy.down!(30, 75, 0);
    toy.down!(48, 30, 0);
    expect(played).toEqual([261.63, keyFrequency(1)]);
    expect(keyFrequency(12)).toBeCloseTo(523.26, 2);
    expect(toy.down!(2, 2, 0)).toBe(false);
  });
});

describe('74HC595', () => {
  it('CLK shifts the data bit in at the top; DATA flips it', () => {
    const toy = createShiftRegister();
    expect([toy.register, toy.data]).toEqual([0xb0, 1]);
    toy.down!(...centre(CLK_BUTTON), 0);
    expect(toy.register).toBe(0xd8);
    toy.down!(...centre(DATA_BUTTON), 0);
    toy.down!(...centre(CLK_BUTTON), 0);
    expect(toy.register).toBe(0x6c);
    expect(shiftIn(0x01, 0)).toBe(0x00);
  });
});

describe('traffic light and dice', () => {
  it('a click starts one 7-second cycle; clicks while it runs are ignored', () => {
    const toy = createTrafficLight();
    expect(trafficPhase(null)).toMatchObject({ car: 'green', walk: false, waiting: false });
    expect(toy.down!(0, 0, 1)).toBe(true);
    expect(toy.down!(0, 0, 5)).toBe(false);
    expect(toy.startedAt).toBe(1);
    expect(trafficPhase(3)).toMatchObject({ car: 'red', walk: true, waiting: true });
    expect(toy.running(7.9)).toBe(true);
    expect(toy.running(8)).toBe(false);
    expect(toy.down!(0, 0, 8)).toBe(true);
  });

  it('a roll changes faces every 60 ms for 700 ms, then stays', () => {
    let n = 0;
    const rolls = [0, 0.2, 0.4, 0.6, 0.8, 0.99];
    const toy = createDice(services({ random: () => rolls[n++ % rolls.length] }));
    expect(toy.faces).toEqual([5, 2]);
    toy.down!(0, 0, 1);
    const changes = new Set<string>();
    for (let t = 1; t < 1.7; t += 0.01) {
      toy.step(t);
      changes.add(`${Math.floor((t - 1) / 0.06)}`);
    }
    expect(n).toBe(2 * 12); // ticks 0..11 within 0.7 s
    toy.step(1.71);
    expect(toy.rollAt).toBeNull();
    const settled = [...toy.faces];
    toy.step(5);
    expect(toy.faces).toEqual(settled);
  });
});

describe('lamps and fuse', () => {
  it('all four on for 0.8 s blow the fuse; only the fuse click repairs it, with all lamps off', () => {
    const toy = createLampsFuse();
    for (const i of [1, 2, 3]) toy.down!(...centre(LAMP_SWITCHES[i]), 1);
    toy.step(1.79);
    expect(toy.blown).toBe(false);
    expect(toy.heat(1.4)).toBeCloseTo(0.5);
    toy.step(1.8);
    expect(toy.blown).toBe(true);
    expect(toy.down!(...centre(LAMP_SWITCHES[0]), 2)).toBe(false);
    expect(toy.down!(...centre(FUSE_RECT), 2)).toBe(true);
    expect([toy.blown, toy.on]).toEqual([false, [false, false, false, false]]);
  });

  it('switching one lamp off in time saves the fuse', () => {
    const toy = createLampsFuse();
    for (const i of [1, 2, 3]) toy.down!(...centre(LAMP_SWITCHES[i]), 1);
    toy.down!(...centre(LAMP_SWITCHES[3]), 1.5);
    toy.step(5);
    expect(toy.blown).toBe(false);
  });
});

describe('joystick and character display', () => {
  it('reads 512 at rest, 1..1023 at the rim, Y upwards, right-aligned to four places', () => {
    expect(joystickReading(0, 0)).toEqual({ x: 512, y: 512 });
    expect(joystickReading(22, -22)).toEqual({ x: 1023, y: 1023 });
    expect(joystickReading(-22, 22)).toEqual({ x: 1, y: 1 });
    expect(readingText('X', 7)).toBe('X:   7');
    const toy = createJoystick();
    toy.down!(CENTRE.x, CENTRE.y, 0);
    toy.move!(CENTRE.x + 100, CENTRE.y, 0.1);
    expect([toy.dx, toy.dy]).toEqual([22, 0]);
    toy.up!(0, 0, 0.2);
    toy.step(1);
    expect(Math.abs(toy.dx)).toBeLessThan(1e-9);
  });

  it('types one character per 60 ms over both lines and a click shows the next message', () => {
    expect(typedLines(MESSAGES[0], 0.3)).toEqual(['Hello', '']);
    expect(typedLines(MESSAGES[0], 0.06 * 15)).toEqual(['Hello, World!', 'Ba']);
    const toy = createCharDisplay();
    for (let i = 0; i < 5; i++) toy.down!(0, 0, i);
    expect(toy.index).toBe(0);
    expect(toy.shownAt).toBe(4);
  });
});

describe('tribute board', () => {
  it('sweeps every 6 s and when the pointer enters; sparkles live 0.8 s', () => {
    const board = createTributeBoard({ ...services(), secondAccent: () => '#c5609d' });
    expect(board.sweepStart(SWEEP_EVERY_S + 0.1)).toBe(SWEEP_EVERY_S);
    expect(board.sweepStart(3)).toBeNull();
    board.enter!(3);
    expect(board.sweepStart(3.2)).toBe(3);
    board.down!(40, 40, 3);
    expect(board.sparkles).toHaveLength(5);
    expect(board.down!(150, 40, 3)).toBe(false);
    expect(isDarkBackground('#101b2c')).toBe(true);
    expect(isDarkBackground('#d7e2eb')).toBe(false);
  });
});
