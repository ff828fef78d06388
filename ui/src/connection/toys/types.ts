// What every toy of the network area is: state, pointer handling and drawing
// in a 240 × 92 design box. The state needs no DOM; the host component turns
// canvas pointer events into design coordinates and passes the toy's clock.

export const DESIGN_W = 240;
export const DESIGN_H = 92;

/** The theme's four colours the toys draw with. */
export interface ToyPalette {
  accent: string;
  text: string;
  muted: string;
  bg: string;
}

/** Pictures a toy may draw (the themed board's artwork); null while loading or missing. */
export type PictureSource = (name: string) => CanvasImageSource | null;

export interface ToyServices {
  /** Plays a short tone of the given frequency (the keyboard). */
  tone(frequency: number): void;
  random(): number;
  picture: PictureSource;
}

/**
 * One toy. Times are seconds since it was shown. Pointer handlers answer
 * whether something changed (the host redraws after each event anyway).
 */
export interface Toy {
  readonly id: string;
  /** Design box size when it is not 240 × 92. */
  readonly size?: { w: number; h: number };
  /**
   * `motion` is the clock of purely decorative movement: equal to `t` while
   * animating, fixed when the user prefers reduced motion.
   */
  draw(g: CanvasRenderingContext2D, palette: ToyPalette, t: number, motion: number): void;
  down?(x: number, y: number, t: number): boolean;
  move?(x: number, y: number, t: number): boolean;
  up?(x: number, y: number, t: number): boolean;
  /** The pointer entered the drawing. */
  enter?(t: number): void;
}

export type ToyFactory = (services: ToyServices) => Toy;
