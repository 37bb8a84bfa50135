import { useCallback, useMemo, useRef, useState } from "react";
import { checkUpdate, invoke, relaunch, type DownloadEvent } from "../../bridge";
import { retryTransient } from "../frame/failures";
import type { UpdateInfo } from "../types";
import { formatUpdateAvailable, toUpdateInfo, updateStatusText, upToDateText } from "./updateTexts";

export interface UpdaterState {
  currentVersion: string | null;
  availableUpdate: UpdateInfo | null;
  updateStatus: string | null;
  updateProgress: number | null;
  isCheckingUpdate: boolean;
}

const INITIAL: UpdaterState = {
  currentVersion: null,
  availableUpdate: null,
  updateStatus: null,
  updateProgress: null,
  isCheckingUpdate: false,
};

export function useUpdater() {
  const [state, setState] = useState<UpdaterState>(INITIAL);
  // The flows run across many answers; they read the version as it is then.
  const versionRef = useRef<string | null>(null);
  const patch = useCallback((change: Partial<UpdaterState>) => setState((s) => ({ ...s, ...change })), []);

  const setCurrentVersion = useCallback(
    (version: string) => {
      versionRef.current = version;
      patch({ currentVersion: version });
    },
    [patch],
  );

  const applyAvailableUpdate = useCallback(
    (update: UpdateInfo) => patch({ availableUpdate: update, updateStatus: formatUpdateAvailable(update, versionRef.current) }),
    [patch],
  );

  const clearAvailableUpdateState = useCallback(
    () => patch({ availableUpdate: null, updateProgress: null, updateStatus: null }),
    [patch],
  );

  const checkForUpdatesNow = useCallback(async () => {
    patch({ isCheckingUpdate: true, updateProgress: null, updateStatus: updateStatusText("checking") });
    try {
      const update = await retryTransient(() => invoke<UpdateInfo | null>("check_for_updates_now"));
      if (update) applyAvailableUpdate(update);
      else {
        clearAvailableUpdateState();
        patch({ updateStatus: upToDateText(versionRef.current) });
      }
    } catch (failure) {
      console.error("Failed to check for updates:", failure);
      patch({ updateStatus: updateStatusText("failed", { failure }) });
    } finally {
      patch({ isCheckingUpdate: false });
    }
  }, [patch, applyAvailableUpdate, clearAvailableUpdateState]);

  const installUpdateNow = useCallback(async () => {
    patch({ isCheckingUpdate: true, updateProgress: null });
    try {
      const update = await retryTransient(() => checkUpdate());
      if (!update) {
        clearAvailableUpdateState();
        await invoke("clear_available_update");
        patch({ updateStatus: upToDateText(versionRef.current) });
        return;
      }
      applyAvailableUpdate(toUpdateInfo(update, versionRef.current));
      let downloaded = 0;
      let total = 0;
      await update.downloadAndInstall((event: DownloadEvent) => {
        if (event.event === "Started") {
          downloaded = 0;
          total = event.data?.contentLength ?? 0;
          patch({ updateProgress: 0, updateStatus: updateStatusText("download_installing", { version: update.version }) });
        } else if (event.event === "Progress") {
          downloaded += event.data.chunkLength;
          if (total > 0) patch({ updateProgress: Math.min(100, Math.round((downloaded / total) * 100)) });
        } else if (event.event === "Finished") {
          patch({ updateProgress: 100 });
        }
      });
      clearAvailableUpdateState();
      await invoke("clear_available_update");
      patch({ updateStatus: updateStatusText("installed_relaunching") });
      try {
        await relaunch();
      } catch (error) {
        console.error("Failed to relaunch after update installation:", error);
        patch({ updateStatus: updateStatusText("relaunch_failed") });
      }
    } catch (failure) {
      console.error("Failed to install update:", failure);
      patch({ updateStatus: updateStatusText("failed", { failure }) });
    } finally {
      patch({ isCheckingUpdate: false });
    }
  }, [patch, applyAvailableUpdate, clearAvailableUpdateState]);

  return useMemo(
    () => ({ state, setCurrentVersion, applyAvailableUpdate, clearAvailableUpdateState, checkForUpdatesNow, installUpdateNow }),
    [state, setCurrentVersion, applyAvailableUpdate, clearAvailableUpdateState, checkForUpdatesNow, installUpdateNow],
  );
}
