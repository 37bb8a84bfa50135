// How the History tab writes an entry's time and length.

// Whole seconds under a minute ("7s"), else minutes and seconds ("62m 5s"); never hours.
export function formatDuration(durationMs: number): string {
  const seconds = Math.floor(durationMs / 1000);
  if (seconds < 60) return `${seconds}s`;
  return `${Math.floor(seconds / 60)}m ${seconds % 60}s`;
}

// Short date and time in the page's locale and time zone; the raw text when it is no date.
export function formatTimestamp(timestamp: string, locale?: string, timeZone?: string): string {
  try {
    const date = new Date(timestamp);
    return new Intl.DateTimeFormat(locale, { dateStyle: "short", timeStyle: "short", timeZone }).format(date);
  } catch {
    return timestamp;
  }
}
