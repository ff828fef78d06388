// Lint rules for the interface: TypeScript and Svelte recommendations, and no
// import cycles between modules (layers: bridge/storage below services below
// the features below workspace/ and App.svelte).
import js from '@eslint/js';
import importX from 'eslint-plugin-import-x';
import svelte from 'eslint-plugin-svelte';
import globals from 'globals';
import ts from 'typescript-eslint';
import svelteConfig from './svelte.config.js';

export default ts.config(
  { ignores: ['dist/', 'node_modules/', 'public/'] },
  js.configs.recommended,
  ...ts.configs.recommended,
  ...svelte.configs.recommended,
  {
    // `parser` is read only by the Svelte parser: the import rules parse a .svelte
    // file reached from a .ts file with the options of the .ts file.
    languageOptions: { globals: { ...globals.browser, ...globals.node }, parserOptions: { parser: ts.parser } },
  },
  {
    files: ['**/*.svelte', '**/*.svelte.ts'],
    languageOptions: {
      parserOptions: { projectService: true, extraFileExtensions: ['.svelte'], parser: ts.parser, svelteConfig },
    },
  },
  {
    plugins: { 'import-x': importX },
    settings: {
      'import-x/extensions': ['.ts', '.js', '.svelte'],
      'import-x/parsers': { '@typescript-eslint/parser': ['.ts', '.js'], 'svelte-eslint-parser': ['.svelte'] },
      'import-x/resolver': { node: { extensions: ['.ts', '.js', '.svelte'] } },
    },
    rules: {
      'import-x/no-cycle': ['error', { ignoreExternal: true }],
      // The receive and filter views are virtualised and patch their rows by
      // hand; plain Map/Set fields are deliberate where nothing renders them.
      'svelte/no-dom-manipulating': 'off',
      'svelte/prefer-svelte-reactivity': 'off',
      '@typescript-eslint/no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    },
  },
);
