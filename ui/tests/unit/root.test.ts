import { describe, expect, it } from 'vitest';
import { get } from 'svelte/store';
import { TOAST_FADE_MS, TOAST_SHOW_MS } from '../../src/bridge/toast';
import { connectHelp } from '../../src/help';
import { registerWorkspaceShortcuts } from '../../src/shortcuts/workspaceShortcuts';
import { StorageKeys } from '../../src/storage/keys';
import { settle } from './fakeIpc';
import { buildPage, buildWorkspace } from './workspaceFixture';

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

describe('the page graph', () => {
  it('the connection shortcut opens and closes the stored port before any panel is on screen', async () => {
    const stored = JSON.stringify({ lastPort: '/dev/ttyUSB7', baudRateSelect: '57600' });
    const { page, ipc, press } = buildPage({ serialSettings: stored });
    registerWorkspaceShortcuts(page);
    expect(press('o')).toBe(true);
    await settle();
    const opens = ipc.calls.filter((c) => c.cmd === 'serial_open');
    expect(opens.map((c) => c.args.path)).toEqual(['/dev/ttyUSB7']);
    expect(opens[0].args.config).toMatchObject({ baudRate: 57600 });
    const status = page.workspace.terminal.status;
    expect([status.connected, status.port, status.baud]).toEqual([true, '/dev/ttyUSB7', '57600']);

    press('o');
    await settle();
    expect(ipc.commands()).toContain('serial_close');
    expect(status.connected).toBe(false);
  });

  it('a stored network choice opens with its stored fields', async () => {
    const stored = JSON.stringify({ lastPort: 'TCP-C', netConfig: { 'TCP-C': { ip: '10.0.0.5', port: '9000' } } });
    const { page, ipc } = buildPage({ serialSettings: stored });
    await page.workspace.terminal.actions.toggleConnection();
    expect(ipc.calls.filter((c) => c.cmd === 'serial_open').map((c) => c.args.path)).toEqual(['TCP-C:10.0.0.5:9000']);
  });

  it('everything reads the one storage it is given', () => {
    const { page } = buildPage({
      'serial.shortcuts': JSON.stringify({ togglePort: 'Mod+K' }),
      'serial.preferences.v2': JSON.stringify({ density: 'comfortable' }),
    });
    expect(get(page.shortcuts.bindings).togglePort).toBe('Mod+K');
    expect(page.preferences.get().density).toBe('comfortable');
  });

  it('the theme puts its receive colours on the page through the given hooks', () => {
    const { page, variables } = buildPage();
    page.appearance.connectTheme();
    expect(variables['--receive-rx-color']).toMatch(/^#/);
    expect(get(page.appearance.editedColors)?.id).toBe(page.appearance.themeManager.getCurrent());
  });

  it("a workspace service's toast goes to the page's queue and leaves on the page's timers", async () => {
    const { page, timers } = buildPage();
    await page.workspace.terminal.saveReceiveData();
    expect(page.toasts.current().map((t) => [t.kind, t.leaving])).toEqual([['info', false]]);
    timers.advance(TOAST_SHOW_MS);
    expect(page.toasts.current().map((t) => t.leaving)).toEqual([true]);
    timers.advance(TOAST_FADE_MS);
    expect(page.toasts.current()).toEqual([]);
  });

  it("the page's confirmation box turns the shortcuts off while it asks, and its answer reaches the asking service", async () => {
    const { page, ipc, press } = buildPage({ serialSettings: JSON.stringify({ lastPort: '/dev/ttyUSB0' }) });
    registerWorkspaceShortcuts(page);
    page.appearance.connectTheme();
    const cases: [boolean, string[]][] = [
      [false, []],
      [true, ['success']],
    ];
    for (const [ok, toasts] of cases) {
      const reset = page.appearance.resetThemeColors();
      expect(page.confirm.isOpen()).toBe(true);
      expect(press('o')).toBe(false);
      page.confirm.close(ok);
      await reset;
      expect(page.toasts.current().map((t) => t.kind)).toEqual(toasts);
    }
    expect(ipc.commands()).not.toContain('serial_open');
    expect(press('o')).toBe(true);
  });

  it.each([
    ['never completed', null, true],
    ['completed', 'done', false],
    ['completed, stored by a settings restore', JSON.stringify('done'), false],
  ])('the welcome screen is due from the start when %s, and the shortcuts wait for it', (_name, stored, shown) => {
    const { page, press } = buildPage({ [StorageKeys.welcomeCompleted]: stored });
    registerWorkspaceShortcuts(page);
    expect(get(page.welcomeShown)).toBe(shown);
    expect(press('o')).toBe(!shown);
    page.welcomeShown.set(false);
    expect(press('o')).toBe(true);
  });

  it("the help tab renders the page's help documents through the page's fetch, once per language", async () => {
    const { page, fetched } = buildPage({}, { 'help/help.zh.md': '## 连接\n' });
    const stop = connectHelp(page.tabs, page.help);
    page.tabs.switchTab('help');
    await settle();
    expect(get(page.help.content)?.toc.map((h) => h.text)).toEqual(['连接']);
    page.tabs.switchTab('data');
    page.tabs.switchTab('help');
    await settle();
    expect(fetched).toEqual(['help/help.zh.md']);
    stop();
  });

  it('two pages share no state', () => {
    const a = buildPage().page;
    const b = buildPage().page;
    a.counters.addRx(5);
    a.capture.state.format = 'text';
    a.dataStreamOpen.set(true);
    a.toasts.show('a', 'info');
    void a.confirm.request({ message: 'a' });
    a.welcomeShown.set(true);
    expect(b.counters.get().rx).toBe(0);
    expect(b.capture.state.format).toBe('raw');
    expect(get(b.dataStreamOpen)).toBe(false);
    expect(a.chart.state).not.toBe(b.chart.state);
    expect(b.toasts.current()).toEqual([]);
    expect(b.confirm.isOpen()).toBe(false);
    expect(get(b.welcomeShown)).toBe(false);
    expect(a.help).not.toBe(b.help);
  });
});
