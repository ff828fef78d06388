// Waiting in the browser tests: for a condition, and for a file the program saves.
import { readdirSync } from 'node:fs';
import { join } from 'node:path';

/** Polls `check` until it returns true or the time runs out (generous by default). */
export async function waitUntil(check, ms = 15000, what = 'condition') {
  const end = Date.now() + ms;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The path of the first file in `dir` whose name matches `re`, once there is one. */
export async function savedFile(dir, re, ms = 15000) {
  let name;
  await waitUntil(() => (name = readdirSync(dir).find((f) => re.test(f))) !== undefined, ms, `a file matching ${re} in ${dir}`);
  return join(dir, name);
}
