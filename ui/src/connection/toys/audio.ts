// The keyboard toy's tones: a quiet square wave that fades over 0.3 s.
export const TONE_GAIN = 0.04;
export const TONE_FADE_S = 0.3;

type AudioContextLike = AudioContext;

export function createToneSynth(make: () => AudioContextLike | null = defaultContext): (frequency: number) => void {
  let ctx: AudioContextLike | null = null;
  return (frequency) => {
    try {
      ctx ??= make();
      if (!ctx) return;
      if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
      const now = ctx.currentTime;
      const osc = ctx.createOscillator();
      osc.type = 'square';
      osc.frequency.setValueAtTime(frequency, now);
      const gain = ctx.createGain();
      gain.gain.setValueAtTime(TONE_GAIN, now);
      gain.gain.exponentialRampToValueAtTime(0.0001, now + TONE_FADE_S);
      osc.connect(gain).connect(ctx.destination);
      osc.start(now);
      osc.stop(now + TONE_FADE_S + 0.02);
    } catch (err) {
      console.warn('[toys] tone failed:', err);
    }
  };
}

function defaultContext(): AudioContextLike | null {
  const Ctor = (globalThis as { AudioContext?: typeof AudioContext }).AudioContext;
  return Ctor ? new Ctor() : null;
}
