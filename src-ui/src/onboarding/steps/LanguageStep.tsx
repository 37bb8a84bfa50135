import { useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { SHOW_ALL_LANGUAGES, SHOW_FEWER_LANGUAGES } from "../../fjordline/languageOptions";
import { LanguageOptions } from "../../fjordline/LanguageOptions";
import { StepButtons } from "../OnboardingLayout";
import type { StepProps } from "../onboardingSteps";
import { Dropdown } from "../../fjordline/Dropdown";

const languageOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : "auto");

export function LanguageStep({ settings, hold, next, back }: StepProps) {
  const [language, setLanguage] = useState(() => languageOf(settings.selected_language));
  const [showAll, setShowAll] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => setLanguage(languageOf(settings.selected_language)), [settings.selected_language]);

  const choose = async (value: string) => {
    if (value === SHOW_ALL_LANGUAGES || value === SHOW_FEWER_LANGUAGES) return setShowAll(value === SHOW_ALL_LANGUAGES);
    setLanguage(value);
    try {
      await invoke("update_setting", { key: "selected_language", value });
      hold("selected_language", value);
      setError(null);
    } catch (failure) {
      console.error("Failed to set language during onboarding:", failure);
      setError("Failed to save language preference");
    }
  };

  return (
    <div className="flex w-full max-w-lg flex-col items-center text-center">
      <h2 className="text-2xl font-bold text-white">Choose Recognition Language</h2>
      <p className="mt-1 text-sm text-white/50">
        Fixed language mode is faster.
        <br />
        Auto-Detect is slower, but best for mixed-language accuracy.
      </p>
      <div className="fjordline-tile mt-5 w-full cursor-default text-left">
        <div className="content">
          <div className="name">Recognition Language</div>
        </div>
        <Dropdown aria-label="Recognition Language" value={language} onChange={(event) => void choose(event.target.value)}>
          <LanguageOptions shown={language} showAll={showAll} />
        </Dropdown>
      </div>
      <p className="mt-2 text-xs text-white/50">
        Whisper still understands multiple languages when fixed language is selected.
        <br />
        It just may be slightly less accurate outside your main language.
      </p>
      <div className="mt-3 w-full rounded-lg bg-white/5 p-3 text-left text-xs text-white/50">
        Try both modes and keep what feels best.
        <ul className="mt-1 list-disc pl-4">
          <li>Fixed language mode is faster.</li>
          <li>Auto-Detect is slower, but better for multilingual robustness.</li>
          <li>Punctuation quality improves with short pauses and clearer intonation in speech.</li>
        </ul>
      </div>
      {error && <p className="mt-2 text-xs text-red-400">{error}</p>}
      <StepButtons back={back}>
        <button type="button" className="fjordline-btn" onClick={next}>
          Continue
        </button>
      </StepButtons>
    </div>
  );
}
