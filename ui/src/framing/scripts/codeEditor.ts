// The script editor: CodeMirror 6 with JavaScript highlighting in a light or
// dark palette, line numbers, the current line highlighted, tab width 4, a
// 13 px monospace font on 20 px lines, Ctrl+S to save, and one underlined
// error from the syntax check.
import { defaultKeymap, history, historyKeymap, indentWithTab } from '@codemirror/commands';
import { javascript } from '@codemirror/lang-javascript';
import { bracketMatching, HighlightStyle, indentUnit, syntaxHighlighting } from '@codemirror/language';
import { setDiagnostics } from '@codemirror/lint';
import { Compartment, EditorState } from '@codemirror/state';
import { drawSelection, EditorView, highlightActiveLine, highlightActiveLineGutter, keymap, lineNumbers } from '@codemirror/view';
import { tags } from '@lezer/highlight';

const lightStyle = HighlightStyle.define([
  { tag: tags.comment, color: '#6a737d', fontStyle: 'italic' },
  { tag: [tags.keyword, tags.controlKeyword, tags.definitionKeyword, tags.moduleKeyword], color: '#af00db' },
  { tag: [tags.number, tags.bool, tags.null], color: '#098658' },
  { tag: tags.string, color: '#a31515' },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName)], color: '#795e26' },
  { tag: tags.definition(tags.variableName), color: '#001080' },
  { tag: tags.operator, color: '#383a42' },
]);

const darkStyle = HighlightStyle.define([
  { tag: tags.comment, color: '#7f9a72', fontStyle: 'italic' },
  { tag: [tags.keyword, tags.controlKeyword, tags.definitionKeyword, tags.moduleKeyword], color: '#d19cf0' },
  { tag: [tags.number, tags.bool, tags.null], color: '#b5cea8' },
  { tag: tags.string, color: '#ce9178' },
  { tag: [tags.function(tags.variableName), tags.function(tags.propertyName)], color: '#dcdcaa' },
  { tag: tags.definition(tags.variableName), color: '#9cdcfe' },
  { tag: tags.operator, color: '#d4d4d4' },
]);

const frame = EditorView.theme({
  '&': {
    fontSize: '13px',
    height: '100%',
    backgroundColor: 'var(--vsc-input-bg)',
    color: 'var(--vsc-input-fg)',
  },
  '&.cm-focused': { outline: 'none' },
  '.cm-scroller': { fontFamily: 'var(--font-mono, ui-monospace, "Cascadia Mono", "DejaVu Sans Mono", monospace)', lineHeight: '20px' },
  '.cm-gutters': { backgroundColor: 'var(--vsc-sidebar)', color: 'var(--vsc-fg-muted)', borderRight: '1px solid var(--vsc-line)' },
  '.cm-activeLine': { backgroundColor: 'color-mix(in srgb, var(--vsc-selection) 45%, transparent)' },
  '.cm-activeLineGutter': { backgroundColor: 'var(--vsc-selection)', color: 'var(--vsc-fg-strong)' },
  '.cm-cursor': { borderLeftColor: 'var(--vsc-fg-strong)' },
  '&.cm-focused .cm-selectionBackground, .cm-selectionBackground': { backgroundColor: 'color-mix(in srgb, var(--vsc-accent) 30%, transparent) !important' },
});

export interface CodeEditorOptions {
  doc: string;
  dark: boolean;
  onChange(text: string): void;
  onSave(): void;
}

export interface CodeEditor {
  text(): string;
  setText(text: string): void;
  setDark(dark: boolean): void;
  /** Underlines one error (line and column from 1), or clears it. */
  showError(error: { line: number; column: number; message: string } | null): void;
  focus(): void;
  destroy(): void;
}

export function createCodeEditor(parent: HTMLElement, options: CodeEditorOptions): CodeEditor {
  const palette = new Compartment();
  const paletteFor = (dark: boolean) => syntaxHighlighting(dark ? darkStyle : lightStyle);
  let quiet = false;
  const view = new EditorView({
    parent,
    state: EditorState.create({
      doc: options.doc,
      extensions: [
        lineNumbers(),
        highlightActiveLineGutter(),
        highlightActiveLine(),
        drawSelection(),
        bracketMatching(),
        history(),
        EditorState.tabSize.of(4),
        indentUnit.of('    '),
        keymap.of([
          {
            key: 'Mod-s',
            preventDefault: true,
            run: () => {
              options.onSave();
              return true;
            },
          },
          indentWithTab,
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        javascript(),
        palette.of(paletteFor(options.dark)),
        frame,
        EditorView.updateListener.of((u) => {
          if (u.docChanged && !quiet) options.onChange(u.state.doc.toString());
        }),
      ],
    }),
  });

  return {
    text: () => view.state.doc.toString(),
    setText(text) {
      if (text === view.state.doc.toString()) return;
      quiet = true;
      view.dispatch({ changes: { from: 0, to: view.state.doc.length, insert: text } });
      quiet = false;
    },
    setDark(dark) {
      view.dispatch({ effects: palette.reconfigure(paletteFor(dark)) });
    },
    showError(error) {
      if (!error || error.line < 1) {
        view.dispatch(setDiagnostics(view.state, []));
        return;
      }
      const doc = view.state.doc;
      const line = doc.line(Math.min(error.line, doc.lines));
      const from = Math.min(line.from + Math.max(0, error.column - 1), line.to);
      const to = Math.min(from + 1, line.to);
      view.dispatch(setDiagnostics(view.state, [{ from, to: Math.max(to, from), severity: 'error', message: error.message }]));
    },
    focus: () => view.focus(),
    destroy: () => view.destroy(),
  };
}
