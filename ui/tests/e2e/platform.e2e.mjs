// The page reaches the real core through the serve host.
export const tests = [
  {
    name: 'the page shows platform_info from the core',
    async run(t) {
      // Watch the page's WebSocket to the core for the platform_info answer.
      const answers = [];
      t.page.on('websocket', (ws) => {
        ws.on('framereceived', (f) => {
          if (typeof f.payload === 'string' && f.payload.includes('"isWin"')) answers.push(JSON.parse(f.payload));
        });
      });
      await t.open();
      const el = t.page.locator('[data-testid="platform"]');
      await el.waitFor({ timeout: 15000 });
      t.assert.match(await el.innerText(), /Tidewire 1\.6\.1/);
      for (let i = 0; i < 50 && answers.length === 0; i++) await new Promise((r) => setTimeout(r, 100));
      t.assert.deepEqual(answers[0]?.ok, { isWin: false, isMac: false, version: '1.6.1' });
    },
  },
  {
    name: 'an unknown command settles with the not-found text',
    async run(t) {
      await t.assert.rejects(t.call('no_such_command', {}), (err) => err === 'Command no_such_command not found');
    },
  },
];
