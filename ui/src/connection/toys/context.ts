// Hands the toy stage from the page's composition to the network area.
import { getContext, setContext } from 'svelte';
import type { ToyStage } from './stage';

const KEY = Symbol('toyStage');

export function provideToyStage(stage: ToyStage): void {
  setContext(KEY, stage);
}

export function useToyStage(): ToyStage {
  const stage = getContext<ToyStage | undefined>(KEY);
  if (!stage) throw new Error('toy stage not provided');
  return stage;
}
