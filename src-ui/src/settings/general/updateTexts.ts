import { errorText, isTransientError } from "../frame/failures";
import type { UpdateInfo } from "../types";
import type { Update } from "../../bridge";

// "unknown" is what the page holds when the version query failed: no version to show.
function knownVersion(version: string | null | undefined): string | null {
  return version && version !== "unknown" ? version : null;
}

export function formatUpdateAvailable(update: UpdateInfo, currentVersion: string | null): string {
  const current = knownVersion(update.current_version) ?? knownVersion(currentVersion);
  const versions = current ? `${current} -> ${update.version}` : update.version;
  return `Update available: ${versions}. Click "Install now".`;
}

export function upToDateText(currentVersion: string | null): string {
  const current = knownVersion(currentVersion);
  return current ? `You are on the latest version (${current}).` : "You are on the latest version.";
}

export type UpdateStatusKind = "checking" | "download_installing" | "installed_relaunching" | "relaunch_failed" | "failed";

export function updateStatusText(kind: UpdateStatusKind | string, detail: { version?: string; failure?: unknown } = {}): string {
  switch (kind) {
    case "checking":
      return "Checking for updates...";
    case "download_installing":
      return `Downloading update ${detail.version ?? ""}...`;
    case "installed_relaunching":
      return "Update installed. Restarting Velloran...";
    case "relaunch_failed":
      return "Update installed. Please restart Velloran manually.";
    case "failed": {
      if (isTransientError(detail.failure)) return "Cannot reach update service right now. Please retry in a moment.";
      const text = errorText(detail.failure);
      if (text) return `Update failed: ${text}`;
      return "Update failed. Please retry.";
    }
    default:
      return "Update failed. Please retry.";
  }
}

export function toUpdateInfo(update: Pick<Update, "currentVersion" | "version" | "date" | "body">, currentVersion: string | null): UpdateInfo {
  const info: UpdateInfo = {
    current_version: update.currentVersion || currentVersion || "",
    version: update.version,
  };
  if (update.date !== undefined && update.date !== null) info.date = String(update.date);
  if (update.body !== undefined && update.body !== null) info.body = update.body;
  return info;
}
