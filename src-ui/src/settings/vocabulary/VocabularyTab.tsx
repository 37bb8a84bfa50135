import { useEffect, useState, type KeyboardEvent } from "react";
import { failureText, invoke } from "../../bridge";
import { NoteBox, SectionHeader, SettingTile } from "../frame/controls";
import { ErrorBox } from "../../fjordline/ErrorBox";
import { useSettingsContext } from "../frame/SettingsContext";
import { checkNewWord, exportText, importPieces, mergeWords } from "./words";

const wordsOf = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((word): word is string => typeof word === "string") : [];

const TIPS = [
  "Use single words or short phrases.",
  "Focus on names, acronyms, and industry-specific jargon.",
  "Click a word chip to permanently remove it from the list.",
  "Transcription quality improves as Whisper learns your custom terms.",
];

export function VocabularyTab() {
  const { settings, loading } = useSettingsContext();
  const [wordList, setWordList] = useState<string[]>(() => wordsOf(settings?.custom_words));
  const [entryText, setEntryText] = useState("");
  const [importOpen, setImportOpen] = useState(false);
  const [importText, setImportText] = useState("");
  const [noticeText, setNoticeText] = useState<string | null>(null);

  // The stored list wins whenever the record changes; the commands make it change.
  useEffect(() => {
    if (settings) setWordList(wordsOf(settings.custom_words));
  }, [settings]);

  const add = async () => {
    const word = entryText.trim();
    const refusal = checkNewWord(word, wordList);
    if (refusal) return setNoticeText(refusal);
    try {
      await invoke("add_custom_word", { word });
      setWordList((list) => [...list, word]);
      setEntryText("");
      setNoticeText(null);
    } catch (error) {
      console.error("Failed to add custom word:", error);
      setNoticeText(failureText(error));
    }
  };

  const remove = async (word: string) => {
    try {
      await invoke("remove_custom_word", { word });
      setWordList((list) => list.filter((entry) => entry !== word));
      setNoticeText(null);
    } catch (error) {
      console.error("Failed to remove custom word:", error);
      setNoticeText(failureText(error));
    }
  };

  const importList = async () => {
    const pieces = importPieces(importText);
    if (pieces.length === 0) return setNoticeText("No valid words to import");
    const merged = mergeWords(wordList, pieces);
    try {
      await invoke("update_custom_words", { words: merged });
      setWordList(merged);
      setNoticeText(null);
      setImportText("");
      setImportOpen(false);
    } catch (error) {
      console.error("Failed to import words:", error);
      setNoticeText(failureText(error));
    }
  };

  const exportList = async () => {
    if (wordList.length === 0) return;
    try {
      await navigator.clipboard.writeText(exportText(wordList));
    } catch (error) {
      console.error("Failed to copy to clipboard", error);
    }
  };

  const onEntryKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "Enter") return;
    event.preventDefault();
    void add();
  };

  if (loading && !settings) return <div className="fjordline-section-header">Loading vocabulary...</div>;

  const count = wordList.length;
  return (
    <div>
      <SectionHeader>Custom Vocabulary</SectionHeader>
      <div className="fjordline-tile cursor-default flex-col items-stretch gap-0" data-setting="add-words">
        <div className="content">
          <div className="name">Add Custom Words</div>
          <div className="description">Add technical terms or proper nouns to improve transcription accuracy.</div>
        </div>
        <div className="mt-3 flex gap-2">
          <input
            className="fjordline-input flex-1"
            placeholder="Enter a word or phrase"
            value={entryText}
            onChange={(event) => setEntryText(event.target.value)}
            onKeyDown={onEntryKey}
          />
          <button type="button" className="fjordline-btn min-w-[90px]" disabled={entryText.trim() === ""} onClick={() => void add()}>
            Add
          </button>
        </div>
        {count > 0 && (
          <div className="mt-3 border-t border-white/10 pt-3">
            <div className="flex flex-wrap gap-2" data-word-chips>
              {wordList.map((word, index) => (
                <button
                  type="button"
                  key={`${index}-${word}`}
                  className="fjordline-word-chip"
                  title={`Remove ${word}`}
                  data-word={word}
                  onClick={() => void remove(word)}
                >
                  <span>{word}</span>
                  <svg width="10" height="10" viewBox="0 0 10 10" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
                    <path d="M2 2l6 6M8 2l-6 6" />
                  </svg>
                </button>
              ))}
            </div>
            <div className="mt-2 text-[10px] tracking-widest text-white/40 uppercase" data-word-count>
              {count} word{count === 1 ? "" : "s"} in vocabulary
            </div>
          </div>
        )}
      </div>

      <SettingTile name="Import & Export" description="Bulk manage your vocabulary using text transfers." className="flex-col items-stretch gap-0" testId="import-export">
        <div className="mt-3 grid grid-cols-2 gap-2">
          <button
            type="button"
            className="fjordline-btn secondary"
            onClick={() => {
              setImportOpen(true);
              setNoticeText(null);
            }}
          >
            Import List
          </button>
          <button type="button" className="fjordline-btn secondary" disabled={count === 0} onClick={() => void exportList()}>
            Export to Clipboard
          </button>
        </div>
        {importOpen && (
          <div className="mt-3 flex flex-col gap-2" data-import-panel>
            <textarea
              className="fjordline-input min-h-[120px]"
              placeholder="Paste words separated by commas or new lines"
              value={importText}
              onChange={(event) => setImportText(event.target.value)}
            />
            <div className="grid grid-cols-2 gap-2">
              <button type="button" className="fjordline-btn" disabled={importText.trim() === ""} onClick={() => void importList()}>
                Import
              </button>
              <button
                type="button"
                className="fjordline-btn secondary"
                onClick={() => {
                  setImportOpen(false);
                  setImportText("");
                }}
              >
                Cancel
              </button>
            </div>
          </div>
        )}
      </SettingTile>

      {noticeText !== null && <ErrorBox>{noticeText}</ErrorBox>}

      <SectionHeader>Vocabulary Tips</SectionHeader>
      <NoteBox>
        <ul className="list-disc pl-4">
          {TIPS.map((tip) => (
            <li key={tip}>{tip}</li>
          ))}
        </ul>
      </NoteBox>
    </div>
  );
}
