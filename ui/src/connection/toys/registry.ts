// The thirteen toys, in a fixed order (the shuffle bag decides what is shown).
import { createByteSwitches } from './byteSwitches';
import { createCharDisplay } from './charDisplay';
import { createDice } from './dice';
import { createJoystick } from './joystick';
import { createKeyboard } from './keyboard';
import { createLampsFuse } from './lampsFuse';
import { createLogicGate } from './logicGate';
import { createMorseKey } from './morseKey';
import { createResistor } from './resistor';
import { createRgbLed } from './rgbLed';
import { createSevenSegment } from './sevenSegment';
import { createShiftRegister } from './shiftRegister';
import { createTrafficLight } from './trafficLight';
import type { ToyFactory } from './types';

export const TOYS: Readonly<Record<string, ToyFactory>> = {
  resistor: createResistor,
  byte: createByteSwitches,
  segments: createSevenSegment,
  gate: createLogicGate,
  rgb: createRgbLed,
  morse: createMorseKey,
  keyboard: createKeyboard,
  shift: createShiftRegister,
  traffic: createTrafficLight,
  dice: createDice,
  fuse: createLampsFuse,
  joystick: createJoystick,
  lcd: createCharDisplay,
};

export const TOY_IDS: readonly string[] = Object.keys(TOYS);
