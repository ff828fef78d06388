// Which focused elements keep plain (unmodified) keys for themselves:
// editable fields and controls that Space or letters activate.

export interface FocusLike {
  tagName: string;
  isContentEditable?: boolean;
  getAttribute(name: string): string | null;
}

const KEY_TAGS = new Set(['INPUT', 'TEXTAREA', 'SELECT', 'BUTTON', 'A', 'SUMMARY']);
const KEY_ROLES = new Set(['button', 'radio', 'checkbox', 'option', 'tab', 'textbox', 'combobox', 'switch', 'slider', 'spinbutton', 'menuitem']);

export function focusUsesKeys(el: FocusLike | null | undefined): boolean {
  if (!el) return false;
  if (el.isContentEditable) return true;
  if (KEY_TAGS.has(el.tagName.toUpperCase())) return true;
  const role = el.getAttribute('role');
  return role !== null && KEY_ROLES.has(role);
}
