// Which message a failed update step shows. The first rule that matches the
// failure's text wins; the texts come from the host's update facility (and
// from the core's `error.update` details), so the rules look for the words
// those messages use.
export type UpdateAction = 'check' | 'install' | 'open';

const RULES: readonly [RegExp, string][] = [
  [/signature|public key|pubkey|base64/i, 'update.error.signature'],
  [/decoding response body|download interrupted|unexpected eof|body[\s\S]*error/i, 'update.error.download'],
  [/release json|404|no releases|invalid[\s\S]*json|missing[\s\S]*platform/i, 'update.error.metadata'],
  [/offline|network|connect|timed? ?out|sending request|dns|resolve host/i, 'update.error.network'],
];

/**
 * The key of the text to show for a failure of `action`, or null when the
 * message is the "not configured" text itself (shown as it is).
 */
export function updateErrorKey(action: UpdateAction, message: string, unconfiguredText: string): string | null {
  if (message === unconfiguredText) return null;
  for (const [pattern, key] of RULES) if (pattern.test(message)) return key;
  return `update.error.${action}`;
}
