// Line endings appended after the checksum when "Append newline" is on.

export type NewlineKind = 'crlf' | 'lf' | 'cr';

export const NEWLINE_KINDS: readonly { value: NewlineKind; label: string }[] = [
  { value: 'crlf', label: 'CRLF' },
  { value: 'lf', label: 'LF' },
  { value: 'cr', label: 'CR' },
];

/** Any value other than lf or cr counts as crlf. */
export function lineEndingBytes(kind: string): Uint8Array {
  if (kind === 'lf') return Uint8Array.of(0x0a);
  if (kind === 'cr') return Uint8Array.of(0x0d);
  return Uint8Array.of(0x0d, 0x0a);
}
