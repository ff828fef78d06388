// The short celebration played when switching into the tribute skin: the
// emblem over the lettering, and 56 confetti strips falling across the window.
import { isTributeTheme } from './themes';

export const CELEBRATION_MS = 3200;
export const CONFETTI_COUNT = 56;

/** Pictures of the skin, from the application's own files. */
export const TRIBUTE_PICTURES = {
  emblem: new URL('./art/tribute-emblem.svg', import.meta.url).href,
  trophy: new URL('./art/tribute-trophy.svg', import.meta.url).href,
  lettering: new URL('./art/tribute-lettering.svg', import.meta.url).href,
  'lettering-dark': new URL('./art/tribute-lettering-dark.svg', import.meta.url).href,
};

/** Only a switch from another theme into the skin celebrates; the first application never does. */
export function shouldCelebrate(previous: string | null, next: string): boolean {
  return previous !== null && !isTributeTheme(previous) && isTributeTheme(next);
}

export interface ConfettiStrip {
  left: number; // px from the window's left edge
  drift: number; // px sideways, -110..110
  turn: number; // degrees, 360..1080
  duration: number; // ms, 1800..2700
  delay: number; // ms, 150..850
  secondColor: boolean;
}

export function confettiStrips(width: number, random: () => number = Math.random): ConfettiStrip[] {
  return Array.from({ length: CONFETTI_COUNT }, (_, i) => ({
    left: random() * width,
    drift: (random() * 2 - 1) * 110,
    turn: 360 + random() * 720,
    duration: 1800 + random() * 900,
    delay: 150 + random() * 700,
    secondColor: i % 2 === 1,
  }));
}

function preload(src: string): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}

let overlay: HTMLElement | null = null;
let run = 0;

export function removeCelebration(): void {
  run++;
  overlay?.remove();
  overlay = null;
}

/** Plays the celebration unless the user prefers reduced motion. */
export async function playCelebration(isActive: () => boolean, accent: string, secondAccent: string): Promise<void> {
  if (typeof window === 'undefined') return;
  if (window.matchMedia?.('(prefers-reduced-motion: reduce)').matches) return;
  removeCelebration();
  const mine = run;
  const [emblem] = await Promise.all([preload(TRIBUTE_PICTURES.emblem), preload(TRIBUTE_PICTURES.trophy)]);
  await new Promise((r) => setTimeout(r, 80));
  if (mine !== run || !isActive()) return;

  const layer = document.createElement('div');
  layer.setAttribute('aria-hidden', 'true');
  layer.style.cssText = 'position:fixed;inset:0;z-index:3000;pointer-events:none;overflow:hidden;';
  const centre = document.createElement('div');
  centre.style.cssText =
    'position:absolute;left:50%;top:50%;transform:translate(-50%,-50%);display:flex;flex-direction:column;align-items:center;gap:12px;';
  if (emblem) {
    emblem.style.cssText = 'max-width:360px;width:40vw;height:auto;';
    centre.appendChild(emblem);
  }
  const lettering = new Image();
  lettering.src = document.body.dataset.theme === 'tribute-dark' ? TRIBUTE_PICTURES['lettering-dark'] : TRIBUTE_PICTURES.lettering;
  lettering.onerror = () => lettering.remove();
  lettering.style.cssText = 'max-width:360px;width:40vw;height:auto;';
  centre.appendChild(lettering);
  centre.animate(
    [
      { opacity: 0, transform: 'translate(-50%,-50%) scale(.8)' },
      { opacity: 1, transform: 'translate(-50%,-50%) scale(1)', offset: 0.2 },
      { opacity: 1, transform: 'translate(-50%,-50%) scale(1)', offset: 0.8 },
      { opacity: 0, transform: 'translate(-50%,-50%) scale(1.04)' },
    ],
    { duration: CELEBRATION_MS, easing: 'ease-out', fill: 'forwards' },
  );
  layer.appendChild(centre);

  const height = window.innerHeight;
  for (const strip of confettiStrips(window.innerWidth)) {
    const piece = document.createElement('span');
    piece.style.cssText = `position:absolute;top:-12px;left:${strip.left}px;width:9px;height:4px;border-radius:1px;background:${strip.secondColor ? secondAccent : accent};`;
    piece.animate(
      [
        { transform: 'translate(0,0) rotate(0deg)', opacity: 1 },
        { opacity: 1, offset: 0.75 },
        { transform: `translate(${strip.drift}px,${height * 1.05}px) rotate(${strip.turn}deg)`, opacity: 0 },
      ],
      { duration: strip.duration, delay: strip.delay, easing: 'cubic-bezier(0.25, 0.5, 0.5, 1)', fill: 'both' },
    );
    layer.appendChild(piece);
  }
  document.body.appendChild(layer);
  overlay = layer;
  setTimeout(() => {
    if (overlay === layer) removeCelebration();
  }, CELEBRATION_MS);
}
