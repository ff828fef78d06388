// The bridge over the page's IPC: main.ts builds the main page's one, the
// splash page its own.
import { CoreBridge, type BridgeIpc } from './coreBridge';
import { PageIpc } from './ipc';

function pageIpc(): BridgeIpc {
  const ipc = new PageIpc();
  const kind = ipc.adapter.kind;
  return {
    inShell: kind !== 'stub',
    native: kind === 'native',
    invoke: (cmd, args) => ipc.invoke(cmd, args ?? {}),
    listen: (event, handler) => ipc.listen(event, handler),
  };
}

export function createPageBridge(): CoreBridge {
  return new CoreBridge(pageIpc());
}
