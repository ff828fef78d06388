// Bundles a benchmark page's entry.ts into one script with the interface's own
// build tool (from ui/node_modules), so the benchmark runs the interface's code
// as the product ships it.
import { createRequire } from 'node:module';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ui = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'ui');

/** `require` resolving from the interface's packages. */
export const uiRequire = createRequire(join(ui, 'package.json'));

/** The minified IIFE script of `dir/entry.ts`. */
export async function bundleEntry(dir) {
  const { build } = await import(uiRequire.resolve('vite'));
  const out = await build({
    configFile: false,
    logLevel: 'warn',
    root: dir,
    build: { write: false, minify: true, lib: { entry: join(dir, 'entry.ts'), formats: ['iife'], name: 'bench', fileName: 'bench' } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}
