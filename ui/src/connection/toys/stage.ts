// The services the network area's drawings share: the rotation, whether the
// window is covered (settings page, a modal box), reduced motion, tones, the
// tribute pictures and the skin's second accent.
import { readable, writable, type Readable } from 'svelte/store';
import { ToyRotation, type NetKind } from './rotation';
import { createToneSynth } from './audio';
import type { ToyServices } from './types';

export interface ToyStage {
  rotation: ToyRotation;
  /** What the network area shows: a toy id, NONE or TRIBUTE (null before a kind was chosen). */
  choice: Readable<string | null>;
  /** The selected entry is this network or BLE kind. */
  select(kind: NetKind): void;
  /** True while the settings page or a modal box covers the window. */
  covered: Readable<boolean>;
  reducedMotion: Readable<boolean>;
  services: ToyServices & { secondAccent(): string };
  /** Calls back when a picture has loaded (drawings that use it redraw). */
  onPictureLoaded(callback: () => void): () => void;
}

export interface ToyStageOptions {
  covered: Readable<boolean>;
  tribute: Readable<boolean>;
  secondAccent(): string;
  pictures: Record<string, string>;
}

function mediaStore(query: string): Readable<boolean> {
  return readable(false, (set) => {
    if (typeof matchMedia !== 'function') return;
    const mq = matchMedia(query);
    set(mq.matches);
    const changed = () => set(mq.matches);
    mq.addEventListener('change', changed);
    return () => mq.removeEventListener('change', changed);
  });
}

/** Loads pictures on first use; a missing one stays null. */
function pictureLoader(urls: Record<string, string>, loaded: () => void): (name: string) => CanvasImageSource | null {
  const images = new Map<string, HTMLImageElement>();
  return (name) => {
    const url = urls[name];
    if (!url || typeof Image === 'undefined') return null;
    let img = images.get(name);
    if (!img) {
      img = new Image();
      img.onload = loaded;
      img.src = url;
      images.set(name, img);
    }
    return img.complete && img.naturalWidth > 0 ? img : null;
  };
}

export function createToyStage(options: ToyStageOptions): ToyStage {
  const listeners = new Set<() => void>();
  const loaded = () => {
    for (const l of [...listeners]) l();
  };
  const rotation = new ToyRotation();
  const choice = writable<string | null>(null);
  // The skin's board joins or leaves the rotation as the skin comes and goes.
  options.tribute.subscribe((active) => {
    const next = rotation.setTribute(active);
    if (next !== null) choice.set(next);
  });
  return {
    rotation,
    choice: { subscribe: choice.subscribe },
    select: (kind) => choice.set(rotation.select(kind)),
    onPictureLoaded(callback) {
      listeners.add(callback);
      return () => listeners.delete(callback);
    },
    covered: options.covered,
    reducedMotion: mediaStore('(prefers-reduced-motion: reduce)'),
    services: {
      tone: createToneSynth(),
      random: Math.random,
      picture: pictureLoader(options.pictures, loaded),
      secondAccent: options.secondAccent,
    },
  };
}
