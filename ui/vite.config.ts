import { readdirSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// The help documents are fetched at run time as "help/help.<lang>.md", so they
// are copied into the bundle as they are (and served as they are in dev).
const helpDir = fileURLToPath(new URL('./help/', import.meta.url));
function helpDocuments(): Plugin {
  const names = () => readdirSync(helpDir).filter((f) => f.endsWith('.md'));
  return {
    name: 'tidewire-help-documents',
    generateBundle() {
      for (const name of names()) {
        this.emitFile({ type: 'asset', fileName: `help/${name}`, source: readFileSync(helpDir + name) });
      }
    },
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const name = /^\/help\/([\w.-]+\.md)$/.exec((req.url ?? '').split('?')[0])?.[1];
        if (!name || !names().includes(name)) return next();
        res.setHeader('Content-Type', 'text/markdown; charset=utf-8');
        res.end(readFileSync(helpDir + name));
      });
    },
  };
}

// The version the interface shows comes from the build: CMake passes its project
// version as TIDEWIRE_VERSION. Without it (dev server, Vitest) package.json's
// version stands in; CMake's configure step checks that the two are the same.
const packageVersion = (
  JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8')) as { version: string }
).version;
const appVersion = process.env.TIDEWIRE_VERSION || packageVersion;
function appVersionInPages(): Plugin {
  return {
    name: 'tidewire-version',
    transformIndexHtml: {
      order: 'pre',
      handler: (html) => html.replaceAll('%TIDEWIRE_VERSION%', appVersion),
    },
  };
}

export default defineConfig({
  plugins: [svelte(), helpDocuments(), appVersionInPages()],
  define: { __TIDEWIRE_VERSION__: JSON.stringify(appVersion) },
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    chunkSizeWarningLimit: 4096,
    rollupOptions: {
      // The main page and the splash window's page.
      input: {
        main: fileURLToPath(new URL('./index.html', import.meta.url)),
        splash: fileURLToPath(new URL('./splash.html', import.meta.url)),
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts', 'src/**/*.test.ts'],
    environment: 'node',
  },
});
