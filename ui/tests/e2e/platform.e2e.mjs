// The page reaches the real core through the serve host.
export const tests = [
  {
    name: 'the page shows platform_info from the core',
    async run(t) {
      await t.open();
      const el = t.page.locator('[data-testid="platform"]');
      await el.waitFor({ timeout: 15000 });
      t.assert.match(await el.innerText(), /Tidewire 1\.6\.1/);
      t.assert.match(await el.innerText(), /Linux/);
    },
  },
  {
    name: 'an unknown command settles with the not-found text',
    async run(t) {
      await t.assert.rejects(t.call('no_such_command', {}), (err) => err === 'Command no_such_command not found');
    },
  },
];
