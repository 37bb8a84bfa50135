import { channel, invoke } from "./core";

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished"; data?: unknown };

interface UpdateHandle {
  id: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export interface Update extends UpdateHandle {
  downloadAndInstall(onEvent?: (event: DownloadEvent) => void): Promise<void>;
}

export function downloadAndInstall(updateId: number, onEvent?: (event: DownloadEvent) => void): Promise<void> {
  const progress = channel<DownloadEvent>((event) => onEvent?.(event));
  return invoke<void>("plugin:updater|download_and_install", { rid: updateId, onEvent: progress.id });
}

export async function checkUpdate(): Promise<Update | null> {
  const handle = await invoke<UpdateHandle | null>("plugin:updater|check");
  if (!handle) return null;
  return { ...handle, downloadAndInstall: (onEvent) => downloadAndInstall(handle.id, onEvent) };
}
