import { SHOW_ALL_LANGUAGES, SHOW_FEWER_LANGUAGES, languageEntries } from "./languageOptions";

// The language list's options, its switch between the short and the whole list marked as no
// language (`data-list-switch`, which the drop-down's closed control steps over).
export function LanguageOptions({ shown, showAll }: { shown: string; showAll: boolean }) {
  return languageEntries(shown, showAll).map(([code, name]) => {
    const switches = code === SHOW_ALL_LANGUAGES || code === SHOW_FEWER_LANGUAGES;
    return (
      <option key={code} value={code} data-list-switch={switches ? "" : undefined}>
        {name}
      </option>
    );
  });
}
