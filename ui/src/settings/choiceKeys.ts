// Keys of a segmented choice (a radio group): the arrows move to the
// neighbouring value and wrap at the ends, Home and End go to the first and
// the last. Only the chosen button is in the Tab order.

/** The value an arrow, Home or End key chooses, or null for other keys. */
export function choiceForKey<T>(key: string, current: T, values: readonly T[]): T | null {
  if (values.length === 0) return null;
  const index = Math.max(0, values.indexOf(current));
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowUp':
      return values[(index - 1 + values.length) % values.length];
    case 'ArrowRight':
    case 'ArrowDown':
      return values[(index + 1) % values.length];
    case 'Home':
      return values[0];
    case 'End':
      return values[values.length - 1];
    default:
      return null;
  }
}

/** The button that takes the Tab focus: the chosen one, or the first when none is chosen. */
export function tabStop<T>(current: T, values: readonly T[]): number {
  return Math.max(0, values.indexOf(current));
}
