import { describe, expect, it } from 'vitest';
import { settle } from './fakeIpc';
import { buildWorkspace } from './workspaceFixture';

const bytes = (text: string) => new TextEncoder().encode(text);

describe('the composition root', () => {
  it('applies the stored encoding and sends the stored framing rule while building', () => {
    const stored = JSON.stringify({ encoding: 'gbk', frameMode: 'custom', frameKind: 'fixed', frameLength: '4' });
    const { workspace, ipc } = buildWorkspace({ serialSettings: stored });
    expect(workspace.terminal.status.encoding).toBe('gbk');
    const framing = ipc.calls.filter((c) => c.cmd === 'serial_configure_framing');
    expect(framing).toHaveLength(1);
    expect(framing[0].args.rule).toMatchObject({ kind: 'fixed', length: 4 });
  });

  it('an unsupported stored encoding falls back to UTF-8 with a toast', () => {
    const { workspace, toasts } = buildWorkspace({ serialSettings: JSON.stringify({ encoding: 'klingon' }) });
    expect(workspace.terminal.status.encoding).toBe('utf-8');
    expect(toasts.map((t) => t.kind)).toEqual(['error']);
  });

  it('received bytes reach the receive log, a filter view, the data stream and the counters', () => {
    const { workspace, counters } = buildWorkspace();
    const view = workspace.filters.filterTabs.add();
    workspace.terminal.handleReceiveItem(bytes('ok\n'), { frameId: 1, frames: [3] });
    expect(workspace.terminal.receiveLog.history.map((r) => r.text)).toEqual(['ok\n']);
    expect(view.entries).toHaveLength(1);
    expect(workspace.dataStream.rows.map((r) => [r.type, [...r.data]])).toEqual([['rx', [...bytes('ok\n')]]]);
    expect(counters.get()).toMatchObject({ rx: 3, frames: 1 });
  });

  it('sending writes through the bridge, echoes, counts and feeds the data stream', async () => {
    const { workspace, ipc, counters } = buildWorkspace();
    workspace.terminal.status.connected = true;
    workspace.send.send.input = 'hi';
    workspace.send.sendNow();
    await settle();
    expect(ipc.calls.filter((c) => c.cmd === 'serial_write').map((c) => c.args.data)).toEqual([[104, 105]]);
    expect(counters.get().tx).toBe(2);
    expect(workspace.dataStream.rows.map((r) => r.type)).toEqual(['tx']);
    expect(workspace.terminal.receiveLog.history.some((r) => r.text?.includes('hi'))).toBe(true);
  });

  it('the chart owns the waveform protocol: the host and the data stream follow it', () => {
    const { workspace, chart, protocolRequests } = buildWorkspace();
    chart.set({ summary: { protocol: 'justfloat' } });
    expect(workspace.host.chartProtocol()).toBe('justfloat');
    workspace.host.setChartProtocol('json');
    expect(workspace.host.chartProtocol()).toBe('json');
    expect(protocolRequests).toEqual(['json']);
  });

  it('two graphs share no state', () => {
    const a = buildWorkspace().workspace;
    const b = buildWorkspace().workspace;
    a.terminal.handleReceiveItem(bytes('x\n'), { frameId: 1, frames: [2] });
    expect(a.terminal.receiveLog.history).toHaveLength(1);
    expect(b.terminal.receiveLog.history).toHaveLength(0);
  });
});
