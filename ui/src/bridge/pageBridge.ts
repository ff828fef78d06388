// The bridge over the page's IPC: main.ts builds the main page's one, the
// splash page its own.
import { CoreBridge, type BridgeIpc } from './coreBridge';
import { getAdapter, invoke, listen } from './ipc';

function pageIpc(): BridgeIpc {
  const kind = getAdapter().kind;
  return {
    inShell: kind !== 'stub',
    native: kind === 'native',
    invoke: (cmd, args) => invoke(cmd, args ?? {}),
    listen,
  };
}

export function createPageBridge(): CoreBridge {
  return new CoreBridge(pageIpc());
}
