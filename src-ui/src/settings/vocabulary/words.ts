// The Vocabulary tab's word rules: its own checks before a command, the import split and
// merge, and the export text.

export const MAX_WORD_LENGTH = 50;

export type WordRefusal = "Word cannot be empty" | "Word cannot exceed 50 characters" | "Word already exists in vocabulary";

// The refusal for a word typed into the add field, or null when the word may be sent.
// Lengths are UTF-16 code units and comparison is exact, as the page's strings give them.
export function checkNewWord(trimmed: string, wordList: readonly string[]): WordRefusal | null {
  if (trimmed.length === 0) return "Word cannot be empty";
  if (trimmed.length > MAX_WORD_LENGTH) return "Word cannot exceed 50 characters";
  if (wordList.includes(trimmed)) return "Word already exists in vocabulary";
  return null;
}

// Pieces of a pasted list: split at runs of line feeds and commas, trimmed (a carriage return
// goes with the white space), empty and over-long pieces dropped.
export function importPieces(text: string): string[] {
  return text
    .split(/[\n,]+/)
    .map((piece) => piece.trim())
    .filter((piece) => piece.length > 0 && piece.length <= MAX_WORD_LENGTH);
}

// The held list followed by the new pieces, each word kept at its first occurrence.
export function mergeWords(wordList: readonly string[], pieces: readonly string[]): string[] {
  return [...new Set([...wordList, ...pieces])];
}

export function exportText(wordList: readonly string[]): string {
  return wordList.join(", ");
}
