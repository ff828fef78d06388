// Typed context keys for the workspace's services: App.svelte provides the
// composition root's result, components take the part they need.
import { getContext, setContext } from 'svelte';
import type { Workspace } from './root';

const KEY = Symbol('workspace');

export function provideWorkspace(workspace: Workspace): void {
  setContext(KEY, workspace);
}

function workspace(): Workspace {
  const found = getContext<Workspace | undefined>(KEY);
  if (!found) throw new Error('workspace services not provided');
  return found;
}

export const useHost = (): Workspace['host'] => workspace().host;
export const useTerminal = (): Workspace['terminal'] => workspace().terminal;
export const useSend = (): Workspace['send'] => workspace().send;
export const useDataStream = (): Workspace['dataStream'] => workspace().dataStream;
export const useFilters = (): Workspace['filters'] => workspace().filters;
