// The page reaches the real core through the serve host.
import { readFileSync } from 'node:fs';

// package.json carries the project's version (CMake checks that they agree).
const version = JSON.parse(readFileSync(new URL('../../package.json', import.meta.url), 'utf8')).version;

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
      t.assert.ok((await el.innerText()).includes(`Tidewire ${version}`));
      for (let i = 0; i < 50 && answers.length === 0; i++) await new Promise((r) => setTimeout(r, 100));
      t.assert.deepEqual(answers[0]?.ok, { isWin: false, isMac: false, version });
    },
  },
  {
    name: 'an unknown command settles with the not-found text',
    async run(t) {
      await t.assert.rejects(t.call('no_such_command', {}), (err) => err === 'Command no_such_command not found');
    },
  },
];
