import { ALL_LANGUAGE_OPTIONS, AUTO_LANGUAGE, LANGUAGE_NAMES, SHORT_LANGUAGE_OPTIONS, type LanguageOption } from "./languages";

export const SHOW_ALL_LANGUAGES = "__show_all_languages__";
export const SHOW_FEWER_LANGUAGES = "__show_fewer_languages__";

// The entries of the language list, in the order shown: auto, the list switch, the stored
// language when the list shown lacks it, then the list.
export function languageEntries(shown: string, showAll: boolean): LanguageOption[] {
  const list = showAll ? ALL_LANGUAGE_OPTIONS : SHORT_LANGUAGE_OPTIONS;
  const entries: LanguageOption[] = [
    [AUTO_LANGUAGE, LANGUAGE_NAMES[AUTO_LANGUAGE]],
    showAll ? [SHOW_FEWER_LANGUAGES, "Show fewer languages"] : [SHOW_ALL_LANGUAGES, "Show all languages"],
  ];
  const name = LANGUAGE_NAMES[shown];
  if (shown !== AUTO_LANGUAGE && name && !list.some(([code]) => code === shown)) entries.push([shown, name]);
  return [...entries, ...list];
}
