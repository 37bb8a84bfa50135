// A stored dictation as get_history answers it; the tab reads these fields only.
export interface HistoryEntry {
  id: number;
  text: string;
  timestamp: string;
  duration_ms: number;
  language?: string | null;
  window_title?: string | null;
  process_name?: string | null;
}

export const HISTORY_PAGE_SIZE = 50;

// Appends an older page. Dictations stored since the list was loaded push rows down, so the
// page may start with entries already shown: those are kept once.
export function appendOlderPage(list: readonly HistoryEntry[], page: readonly HistoryEntry[]): HistoryEntry[] {
  const held = new Set(list.map((entry) => entry.id));
  return [...list, ...page.filter((entry) => !held.has(entry.id))];
}
