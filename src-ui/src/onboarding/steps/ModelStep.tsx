import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { cn } from "../../lib/cn";
import { onActivateKey } from "../../fjordline";
import { useEvent } from "../../fjordline/useEvent";
import { ErrorBox } from "../../fjordline/ErrorBox";
import { errorText } from "../../fjordline/errorText";
import type { ModelDownloadProgress, ModelInfo } from "../../settings/types";
import { StepButtons } from "../OnboardingLayout";
import type { StepProps } from "../onboardingSteps";

const SMALL_DESCRIPTION = "Small is the recommended default as it provides great accuracy with much faster processing on most CPUs.";
const OTHER_DESCRIPTION = "Use Turbo if you need the highest possible precision and have a powerful machine.";

// The model chosen without the user: the downloaded one the stored path names, else the
// first downloaded one.
export function automaticModel(models: readonly ModelInfo[], modelPath: string | null | undefined): ModelInfo | undefined {
  const downloaded = models.filter((model) => model.downloaded);
  const named = modelPath ? downloaded.find((model) => modelPath.includes(model.filename)) : undefined;
  return named ?? downloaded[0];
}

interface DownloadFailure {
  id: string;
  text: string;
  // Where the step looks for the model's file; null until known.
  path: string | null;
}

export function ModelStep({ held, hold, next, back }: StepProps) {
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [loading, setLoading] = useState(true);
  const [downloading, setDownloading] = useState<string | null>(null);
  const [percentage, setPercentage] = useState(0);
  const [selected, setSelected] = useState<string | null>(null);
  const [failure, setFailure] = useState<DownloadFailure | null>(null);
  const downloadingRef = useRef<string | null>(null);
  const retryButton = useRef<HTMLButtonElement>(null);
  const focusToRetry = useRef(false);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const markDownloading = (id: string | null) => {
    downloadingRef.current = id;
    setDownloading(id);
  };

  // Selects a model and stores its file's path; `onlyWhenChanged` skips an equal path.
  const choose = useCallback(
    async (id: string, onlyWhenChanged: boolean) => {
      setSelected(id);
      const path = await invoke<string>("get_model_path", { modelId: id });
      if (onlyWhenChanged && path === held().model_path) return;
      await invoke("update_setting", { key: "model_path", value: path });
      hold("model_path", path);
    },
    [held, hold],
  );

  // Answers the list, or null when it could not be read. A selected model the list no longer
  // has downloaded (its file went, or was set aside as too short) is selected no more, so that
  // Continue waits for a model that is there.
  const load = useCallback(async (): Promise<ModelInfo[] | null> => {
    try {
      const answer = await invoke<ModelInfo[]>("get_available_models");
      if (!live.current) return null;
      setModels(answer);
      setSelected((id) => (answer.some((model) => model.id === id && model.downloaded) ? id : null));
      const choice = automaticModel(answer, held().model_path);
      if (choice) await choose(choice.id, true);
      return answer;
    } catch (failure) {
      console.error("Failed to fetch models:", failure);
      return null;
    } finally {
      if (live.current) setLoading(false);
    }
  }, [choose, held]);

  useEffect(() => void load(), [load]);

  // The reason goes on screen with the ways on, and where a file placed by hand is looked for.
  const downloadFailed = (id: string, reason: unknown) => {
    console.error("Download failed", reason);
    // The keys go on from the button pressed, unless the user has moved on meanwhile.
    const at = document.activeElement;
    focusToRetry.current = !at || at === document.body || at.getAttribute("data-model") === id;
    markDownloading(null);
    setFailure({ id, text: `Failed to download ${id}: ${errorText(reason)}`, path: null });
    void load();
    invoke<string>("get_model_path", { modelId: id })
      .then((path) => live.current && setFailure((shown) => (shown?.id === id ? { ...shown, path } : shown)))
      .catch((error) => console.error("Failed to get model path", error));
  };

  // `pressed` is the model's Download button, which goes while the model downloads: its tile
  // holds the focus meanwhile.
  const download = async (model: ModelInfo, pressed: HTMLElement) => {
    if (downloadingRef.current !== null) return;
    if (pressed === document.activeElement) pressed.closest<HTMLElement>("[data-model]")?.focus();
    setFailure(null);
    markDownloading(model.id);
    setPercentage(0);
    void load();
    try {
      await invoke("download_model", { modelId: model.id, url: model.url, filename: model.filename });
    } catch (failure) {
      if (downloadingRef.current === model.id) downloadFailed(model.id, failure);
    }
  };

  const pick = (model: ModelInfo) => {
    if (!model.downloaded) return;
    choose(model.id, false).catch((failure) => console.error("Failed to set model", failure));
  };

  useEffect(() => {
    if (!failure || !focusToRetry.current) return;
    focusToRetry.current = false;
    retryButton.current?.focus();
  }, [failure]);

  useEvent<ModelDownloadProgress>("model-download-progress", (progress) => {
    if (progress.model_id === downloadingRef.current) setPercentage(progress.percentage);
  });
  useEvent<string>("model-download-complete", async (id) => {
    markDownloading(null);
    setFailure((shown) => (shown?.id === id ? null : shown));
    setPercentage(0);
    const answer = await load();
    if (!answer?.some((model) => model.id === id && model.downloaded)) return;
    choose(id, false).catch((failure) => console.error("Failed to set model", failure));
  });
  useEvent<{ model_id: string; error?: unknown }>("model-download-error", (payload) => {
    if (payload?.model_id === downloadingRef.current) downloadFailed(payload.model_id, payload.error);
  });

  return (
    <div className="flex w-full max-w-lg flex-col items-center text-center">
      <h2 className="text-2xl font-bold text-white">Select Model</h2>
      <p className="mt-1 text-sm text-white/50">Choose a model to download. Larger models are more accurate but slower.</p>
      {/* A failure takes its room from the gaps, so that the buttons stay in the window. */}
      <div className={cn("mt-5 flex w-full flex-col gap-2 text-left", failure && "mt-3 gap-0 [&>*]:mb-2")}>
        {loading && models.length === 0 && <p className="text-center text-sm text-white/50">Loading models...</p>}
        {models.map((model) => (
          <div
            key={model.id}
            className={cn("fjordline-tile", selected === model.id && "active")}
            data-no-drag="true"
            data-model={model.id}
            role="radio"
            aria-checked={selected === model.id}
            tabIndex={0}
            onClick={() => pick(model)}
            onKeyDown={(event) => event.target === event.currentTarget && onActivateKey(() => pick(model))(event)}
          >
            <div className="radio-dot" />
            <div className="content flex-1">
              <div className="flex items-center justify-between">
                <div className="name">{model.name}</div>
                <div className="text-xs text-white/50">{model.size_mb} MB</div>
              </div>
              {/* The failed model's tile says why in place of its description: the window has no room for both. */}
              {failure?.id === model.id ? (
                <ErrorBox className="mt-1 px-3 py-1.5 text-xs leading-snug">
                  <p>{failure.text}</p>
                  <p className="mt-0.5 text-[11px]" data-ways-on>
                    {"Try Download again, or first put the file "}
                    {failure.path ? <span className="break-all">{`at ${failure.path}`}</span> : "into the models folder"}
                    {", or set Model Path in Settings, Advanced."}
                  </p>
                </ErrorBox>
              ) : (
                <div className="description">{model.id === "Small" ? SMALL_DESCRIPTION : OTHER_DESCRIPTION}</div>
              )}
              {downloading === model.id && (
                <div className="mt-2 h-1 w-full rounded bg-white/10" data-progress>
                  <div className="h-1 rounded bg-[var(--accent-main)] transition-all duration-300" style={{ width: `${percentage}%` }} />
                </div>
              )}
              {!model.downloaded && downloading !== model.id && (
                <button
                  ref={failure?.id === model.id ? retryButton : undefined}
                  type="button"
                  className="fjordline-btn-outline mt-2 px-2 py-0.5 text-xs"
                  onClick={(event) => {
                    event.stopPropagation();
                    void download(model, event.currentTarget);
                  }}
                >
                  Download
                </button>
              )}
            </div>
          </div>
        ))}
      </div>
      <StepButtons back={back} className={failure ? "mt-3" : undefined}>
        <button type="button" className="fjordline-btn disabled:opacity-50" disabled={selected === null} onClick={next}>
          Continue
        </button>
      </StepButtons>
    </div>
  );
}
