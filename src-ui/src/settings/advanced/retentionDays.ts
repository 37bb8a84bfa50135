// The retention field's text as a whole number of days, or null when it must be ignored
// (empty, no number, below 1). A fractional part is dropped.
export function readRetentionDays(text: string): number | null {
  if (text.trim() === "") return null;
  const days = Math.trunc(Number(text));
  return Number.isFinite(days) && days >= 1 ? days : null;
}
