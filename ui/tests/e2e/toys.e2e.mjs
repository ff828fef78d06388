// The network area in a real browser: every toy answers a click with a
// visible change, and a covered window requests no animation frames.
import { selectEntry } from './terminal-helpers.mjs';

// A point (design box 240 × 92) where each toy reacts to a click.
const CLICK = {
  resistor: [98, 44],
  byte: [36, 47],
  segments: [57, 26],
  gate: [36, 28],
  rgb: [178, 46],
  morse: [120, 46],
  keyboard: [36, 70],
  shift: [37, 66],
  traffic: [120, 46],
  dice: [120, 46],
  fuse: [115, 71],
  joystick: [84, 36],
  lcd: [120, 46],
};

async function pixels(canvas) {
  return canvas.evaluate((c) => c.toDataURL());
}

export const tests = [
  {
    name: 'every toy changes its picture when clicked',
    async run(t) {
      const { page, assert } = t;
      await page.emulateMedia({ reducedMotion: 'reduce' }); // still pictures: only the click changes them
      await t.open();
      await page.getByTestId('open-button').waitFor({ timeout: 15000 });
      const seen = new Set();
      for (let i = 0; i < 60 && seen.size < Object.keys(CLICK).length; i++) {
        await selectEntry(page, i % 2 ? 'UDP' : 'TCP-C');
        const choice = await page.getByTestId('net-area').getAttribute('data-choice');
        if (choice === 'none') {
          const anim = page.getByTestId(i % 2 ? 'net-anim-udp' : 'net-anim-tcp');
          await anim.waitFor();
          const running = await anim.evaluate((svg) => svg.getAnimations({ subtree: true }).length);
          assert.equal(running, 0, 'no animation under reduced motion');
          continue;
        }
        if (seen.has(choice)) continue;
        const canvas = page.locator(`[data-testid="toy-canvas"][data-toy="${choice}"]`);
        await canvas.waitFor();
        const box = await canvas.boundingBox();
        assert.ok(box && box.width > 100, `${choice} has room`);
        const before = await pixels(canvas);
        const [x, y] = CLICK[choice];
        const s = Math.min(box.width / 240, box.height / 92);
        const ox = (box.width - 240 * s) / 2;
        const oy = (box.height - 92 * s) / 2;
        await page.mouse.move(box.x + ox + x * s, box.y + oy + y * s);
        await page.mouse.down();
        const during = await pixels(canvas);
        await page.mouse.up();
        const after = await pixels(canvas);
        assert.ok(during !== before || after !== before, `${choice} shows a change after a click`);
        seen.add(choice);
      }
      assert.deepEqual([...seen].sort(), Object.keys(CLICK).sort());
    },
  },
  {
    name: 'a shown toy animates; under the settings page it requests no frames',
    async run(t) {
      const { page, assert } = t;
      await page.addInitScript(() => {
        window.__frames = 0;
        const raf = window.requestAnimationFrame.bind(window);
        window.requestAnimationFrame = (cb) => {
          window.__frames++;
          return raf(cb);
        };
      });
      await t.open();
      await page.getByTestId('open-button').waitFor({ timeout: 15000 });
      await selectEntry(page, 'BLE'); // BLE always shows a toy
      await page.getByTestId('toy-canvas').waitFor();
      const frames = () => page.evaluate(() => window.__frames);
      const a = await frames();
      await page.waitForTimeout(500);
      assert.ok((await frames()) - a > 5, 'frames requested while shown');

      await page.getByTestId('settings-button').click();
      await page.getByTestId('settings-dialog').waitFor();
      await page.waitForTimeout(300);
      const b = await frames();
      await page.waitForTimeout(600);
      assert.equal(await frames(), b, 'no frames while covered');
    },
  },
  {
    name: 'the TCP and UDP animations loop in five seconds while shown',
    async run(t) {
      const { page, assert } = t;
      await t.open();
      await page.getByTestId('open-button').waitFor({ timeout: 15000 });
      const found = new Set();
      for (const kind of ['TCP-C', 'UDP']) {
        for (let i = 0; i < 80 && !found.has(kind); i++) {
          await selectEntry(page, i % 2 ? 'TCP-S' : kind);
          if (i % 2 || (await page.getByTestId('net-area').getAttribute('data-choice')) !== 'none') continue;
          const anim = page.getByTestId(kind === 'UDP' ? 'net-anim-udp' : 'net-anim-tcp');
          const durations = await anim.evaluate((svg) =>
            svg.getAnimations({ subtree: true }).map((a) => a.effect.getTiming().duration),
          );
          assert.ok(durations.length >= 3, `${kind} runs its packets`);
          assert.ok(durations.every((d) => d === 5000), `${kind} loops every 5 s: ${durations}`);
          found.add(kind);
        }
      }
      assert.equal(found.size, 2);
    },
  },
];
