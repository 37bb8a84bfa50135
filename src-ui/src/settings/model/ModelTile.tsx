import { ChoiceTile } from "../frame/controls";
import type { ModelDownloadProgress, ModelInfo } from "../types";
import { downloadPercentage, downloadSizeMb } from "./downloadProgress";

const DESCRIPTIONS: Record<string, string> = {
  Small: "Balanced quality and speed, recommended for most users",
};

interface Props {
  model: ModelInfo;
  active: boolean;
  downloading: boolean;
  progress: ModelDownloadProgress | undefined;
  onSelect: () => void;
  onDownload: () => void;
}

export function ModelTile({ model, active, downloading, progress, onSelect, onDownload }: Props) {
  const percentage = downloadPercentage(progress);
  return (
    <ChoiceTile active={active} onSelect={onSelect} testId={model.id}>
      <div className="title-row flex">
        <span className="name">{model.name}</span>
        <span className="size">{model.size_mb} MB</span>
      </div>
      <div className="description">{DESCRIPTIONS[model.id] ?? "Maximum accuracy, higher resource usage"}</div>
      {model.downloaded ? (
        <div className="status">Downloaded</div>
      ) : downloading ? (
        <div className="mt-2" data-download-progress>
          <div className="h-1 w-full overflow-hidden rounded-full bg-white/10">
            <div className="h-full rounded-full bg-[var(--accent-main)]" style={{ width: `${percentage}%` }} />
          </div>
          <div className="mt-1 flex justify-between text-[10px] text-white/40">
            <span data-percentage>{percentage}%</span>
            <span data-size>{downloadSizeMb(progress, model.size_mb)} MB</span>
          </div>
        </div>
      ) : (
        <button
          type="button"
          className="download-btn mt-3"
          onClick={(event) => {
            event.stopPropagation();
            onDownload();
          }}
        >
          Download
        </button>
      )}
    </ChoiceTile>
  );
}
