// Recognition languages in the recognition library's order, led by automatic detection.
export const LANGUAGE_NAMES: Readonly<Record<string, string>> = Object.freeze({
  auto: "Auto-Detect (slower)",
  en: "English", zh: "Chinese", de: "German", es: "Spanish", ru: "Russian", ko: "Korean",
  fr: "French", ja: "Japanese", pt: "Portuguese", tr: "Turkish", pl: "Polish", ca: "Catalan",
  nl: "Dutch", ar: "Arabic", sv: "Swedish", it: "Italian", id: "Indonesian", hi: "Hindi",
  fi: "Finnish", vi: "Vietnamese", he: "Hebrew", uk: "Ukrainian", el: "Greek", ms: "Malay",
  cs: "Czech", ro: "Romanian", da: "Danish", hu: "Hungarian", ta: "Tamil", no: "Norwegian",
  th: "Thai", ur: "Urdu", hr: "Croatian", bg: "Bulgarian", lt: "Lithuanian", la: "Latin",
  mi: "Maori", ml: "Malayalam", cy: "Welsh", sk: "Slovak", te: "Telugu", fa: "Persian",
  lv: "Latvian", bn: "Bengali", sr: "Serbian", az: "Azerbaijani", sl: "Slovenian", kn: "Kannada",
  et: "Estonian", mk: "Macedonian", br: "Breton", eu: "Basque", is: "Icelandic", hy: "Armenian",
  ne: "Nepali", mn: "Mongolian", bs: "Bosnian", kk: "Kazakh", sq: "Albanian", sw: "Swahili",
  gl: "Galician", mr: "Marathi", pa: "Punjabi", si: "Sinhala", km: "Khmer", sn: "Shona",
  yo: "Yoruba", so: "Somali", af: "Afrikaans", oc: "Occitan", ka: "Georgian", be: "Belarusian",
  tg: "Tajik", sd: "Sindhi", gu: "Gujarati", am: "Amharic", yi: "Yiddish", lo: "Lao",
  uz: "Uzbek", fo: "Faroese", ht: "Haitian Creole", ps: "Pashto", tk: "Turkmen", nn: "Nynorsk",
  mt: "Maltese", sa: "Sanskrit", lb: "Luxembourgish", my: "Myanmar", bo: "Tibetan",
  tl: "Tagalog", mg: "Malagasy", as: "Assamese", tt: "Tatar", haw: "Hawaiian", ln: "Lingala",
  ha: "Hausa", ba: "Bashkir", jw: "Javanese", su: "Sundanese", yue: "Cantonese",
});

export const AUTO_LANGUAGE = "auto";

export const SHORT_LANGUAGE_CODES: readonly string[] = Object.freeze([
  "en", "zh", "de", "es", "ru", "ko", "fr", "ja", "pt", "tr", "pl", "ca", "nl", "ar", "sv", "it",
  "id", "hi", "fi", "vi", "he", "uk", "el", "ms", "cs", "ro", "da", "hu", "no", "th", "ur", "hr",
  "bg", "lt", "sk", "fa", "bn", "sr", "az", "sl", "et", "hy", "kk", "sq", "ka", "be", "uz",
]);

export type LanguageOption = readonly [code: string, name: string];

const byDisplayName = new Intl.Collator();

function sortedOptions(codes: readonly string[]): readonly LanguageOption[] {
  const options = codes.map((code): LanguageOption => [code, LANGUAGE_NAMES[code]]);
  return Object.freeze(options.sort((a, b) => byDisplayName.compare(a[1], b[1])));
}

export const SHORT_LANGUAGE_OPTIONS = sortedOptions(SHORT_LANGUAGE_CODES);
export const ALL_LANGUAGE_OPTIONS = sortedOptions(
  Object.keys(LANGUAGE_NAMES).filter((code) => code !== AUTO_LANGUAGE),
);
