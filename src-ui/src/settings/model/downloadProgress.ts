import type { ModelDownloadProgress } from "../types";

const MIB = 1024 * 1024;

// A byte count above the total means the total is wrong; neither figure is shown then.
function consistent(progress: ModelDownloadProgress | undefined): progress is ModelDownloadProgress {
  return progress !== undefined && progress.total > 0 && progress.downloaded <= progress.total;
}

export function downloadPercentage(progress: ModelDownloadProgress | undefined): number {
  if (!progress) return 0;
  if (progress.percentage > 0) return Math.min(100, Math.max(0, Math.round(progress.percentage)));
  if (consistent(progress)) return Math.round((progress.downloaded / progress.total) * 100);
  return 0;
}

export function downloadSizeMb(progress: ModelDownloadProgress | undefined, sizeMb: number): number {
  return consistent(progress) ? Math.round(progress.total / MIB) : sizeMb;
}
