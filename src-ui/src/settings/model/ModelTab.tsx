import { useState } from "react";
import { invoke } from "../../bridge";
import { NoteBox, SectionHeader, SettingTile } from "../frame/controls";
import { ErrorBox } from "../../fjordline/ErrorBox";
import { errorText } from "../frame/failures";
import { useSettingsContext } from "../frame/SettingsContext";
import { useSettingField } from "../frame/useSettingField";
import { useEvent } from "../../fjordline/useEvent";
import type { ModelDownloadProgress, ModelInfo } from "../types";
import { SHOW_ALL_LANGUAGES, SHOW_FEWER_LANGUAGES } from "../../fjordline/languageOptions";
import { LanguageOptions } from "../../fjordline/LanguageOptions";
import { ModelTile } from "./ModelTile";
import { Dropdown } from "../../fjordline/Dropdown";

const textOr = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);

function without<V>(map: Record<string, V>, key: string): Record<string, V> {
  const { [key]: _dropped, ...rest } = map;
  return rest;
}

export function ModelTab() {
  const { models, modelsError, selectedModel, settings, setSelectedModel, updateSetting, refreshModels } = useSettingsContext();
  const [retrying, setRetrying] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<Record<string, ModelDownloadProgress>>({});
  const [downloading, setDownloading] = useState<ReadonlySet<string>>(new Set());
  const [showAll, setShowAll] = useState(false);
  // A failure goes to the red box; the list keeps the choice until the record changes.
  const saving = (key: string, lead: string, shown: string) => (value: string) =>
    updateSetting(key, value).catch((failure) => {
      console.error(lead, failure);
      setError(`${shown}: ${errorText(failure)}`);
      throw failure;
    });
  const languageField = useSettingField(
    settings,
    textOr(settings?.selected_language, "auto"),
    saving("selected_language", "Failed to set language:", "Failed to set language"),
  );
  const accelerationField = useSettingField(
    settings,
    textOr(settings?.hardware_acceleration_mode, "auto"),
    saving("hardware_acceleration_mode", "Failed to update hardware acceleration mode:", "Failed to set hardware acceleration"),
  );
  const language = languageField.shown;
  const acceleration = accelerationField.shown;

  const stopFollowing = (id: string) => {
    setDownloading((ids) => new Set([...ids].filter((other) => other !== id)));
    setProgress((held) => without(held, id));
  };

  useEvent<ModelDownloadProgress>("model-download-progress", (payload) =>
    setProgress((held) => ({ ...held, [payload.model_id]: payload })),
  );
  useEvent<string>("model-download-complete", (id) => {
    stopFollowing(id);
    void refreshModels();
  });
  useEvent<{ model_id: string; error: string }>("model-download-error", ({ model_id, error: failure }) => {
    setError(`Failed to download ${model_id}: ${failure}`);
    stopFollowing(model_id);
  });

  const choose = async (model: ModelInfo) => {
    if (!model.downloaded) return;
    setError(null);
    try {
      await setSelectedModel(model.id);
    } catch (failure) {
      setError(`Failed to set model: ${errorText(failure)}`);
    }
  };

  const download = async (model: ModelInfo) => {
    setError(null);
    setDownloading((ids) => new Set(ids).add(model.id));
    try {
      await invoke("download_model", { modelId: model.id, url: model.url, filename: model.filename });
    } catch (failure) {
      console.error("Failed to download model:", failure);
      setError(`Failed to download ${model.id}: ${errorText(failure)}`);
      setDownloading((ids) => new Set([...ids].filter((other) => other !== model.id)));
    }
  };

  const chooseLanguage = (value: string) => {
    if (value === SHOW_ALL_LANGUAGES || value === SHOW_FEWER_LANGUAGES) setShowAll(value === SHOW_ALL_LANGUAGES);
    else languageField.set(value);
  };

  const retry = async () => {
    setRetrying(true);
    await refreshModels();
    setRetrying(false);
  };

  // The sections are children of the tab's own stack, so their headers stand as far apart as on every tab.
  return (
    <>
      <SectionHeader>Whisper Model</SectionHeader>
      <p>Select the Whisper model for speech recognition.</p>
      {error && <ErrorBox>{error}</ErrorBox>}
      {models.length === 0 && modelsError !== null ? (
        <div className="fjordline-tile cursor-default">
          <div className="fjordline-empty-state flex-1">
            <p className="text-red-400" data-models-error>
              Failed to load the model list: {modelsError}
            </p>
            <button type="button" className="fjordline-btn mt-3" disabled={retrying} onClick={() => void retry()}>
              {retrying ? "Loading..." : "Retry Loading"}
            </button>
          </div>
        </div>
      ) : (
        <div className="flex flex-col" role="radiogroup" aria-label="Whisper Model">
          {models.map((model) => (
            <ModelTile
              key={model.id}
              model={model}
              active={model.id === selectedModel}
              downloading={downloading.has(model.id)}
              progress={progress[model.id]}
              onSelect={() => void choose(model)}
              onDownload={() => void download(model)}
            />
          ))}
        </div>
      )}

      <SectionHeader>Recognition Language</SectionHeader>
      <SettingTile name="Recognition Language" description="Pick a fixed language for much faster results." testId="selected_language">
        <Dropdown aria-label="Recognition Language" value={language} onChange={(e) => chooseLanguage(e.target.value)}>
          <LanguageOptions shown={language} showAll={showAll} />
        </Dropdown>
      </SettingTile>
      <NoteBox>
        It still understands other languages, but mixed-language accuracy can be slightly lower than Auto-Detect. Try both
        modes and keep what works best for your workflow.
      </NoteBox>

      <SectionHeader>Performance</SectionHeader>
      <SettingTile
        name="Hardware Acceleration"
        testId="hardware_acceleration_mode"
        description={
          <>
            Auto uses GPU (Vulkan/Metal) when available.
            <br />
            CPU-only disables GPU usage for compatibility.
          </>
        }
      >
        <Dropdown aria-label="Hardware Acceleration" value={acceleration} onChange={(e) => accelerationField.set(e.target.value)}>
          <option value="auto">Auto (Recommended)</option>
          <option value="cpu_only">CPU Only (Safe Mode)</option>
        </Dropdown>
      </SettingTile>

      <SectionHeader>Model Tips</SectionHeader>
      <NoteBox>
        Small is the recommended default as it provides great accuracy with much faster processing on most CPUs. Use Turbo if
        you need the highest possible precision and have a powerful machine.
      </NoteBox>
    </>
  );
}
