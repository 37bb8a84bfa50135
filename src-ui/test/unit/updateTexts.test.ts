import { describe, expect, it } from "vitest";
import { formatUpdateAvailable, toUpdateInfo, updateStatusText, upToDateText } from "../../src/settings/general/updateTexts";

describe("update texts", () => {
  it.each<[string, { current_version: string; version: string }, string | null, string]>([
    ["the record's current version", { current_version: "1.0.15", version: "1.1.0" }, "1.0.9", 'Update available: 1.0.15 -> 1.1.0. Click "Install now".'],
    ["the page's current version", { current_version: "", version: "1.1.0" }, "1.0.15", 'Update available: 1.0.15 -> 1.1.0. Click "Install now".'],
    ["the version alone", { current_version: "", version: "1.1.0" }, null, 'Update available: 1.1.0. Click "Install now".'],
    ["a failed version query is no version", { current_version: "", version: "1.1.0" }, "unknown", 'Update available: 1.1.0. Click "Install now".'],
  ])("available: %s", (_name, update, current, expected) => {
    expect(formatUpdateAvailable(update, current)).toBe(expected);
  });

  it.each<[string | null, string]>([
    ["1.0.15", "You are on the latest version (1.0.15)."],
    [null, "You are on the latest version."],
  ])("up to date with %s", (current, expected) => {
    expect(upToDateText(current)).toBe(expected);
  });

  it.each<[string, { version?: string; failure?: unknown }, string]>([
    ["checking", {}, "Checking for updates..."],
    ["download_installing", { version: "1.1.0" }, "Downloading update 1.1.0..."],
    ["installed_relaunching", {}, "Update installed. Restarting Velloran..."],
    ["relaunch_failed", {}, "Update installed. Please restart Velloran manually."],
    ["failed", { failure: "Update check failed: HTTP status 503" }, "Cannot reach update service right now. Please retry in a moment."],
    ["failed", { failure: " Update check failed: bad signature " }, "Update failed: Update check failed: bad signature"],
    ["failed", { failure: new Error("disk full") }, "Update failed: disk full"],
    ["failed", { failure: null }, "Update failed. Please retry."],
    ["failed", {}, "Update failed. Please retry."],
    ["something_else", { failure: "x" }, "Update failed. Please retry."],
  ])("kind %s %j", (kind, detail, expected) => {
    expect(updateStatusText(kind, detail)).toBe(expected);
  });

  it.each<[string, Parameters<typeof toUpdateInfo>[0], string | null, object]>([
    ["full handle", { currentVersion: "1.0.15", version: "1.1.0", date: "2026-12-01", body: "notes" }, "1.0.0", { current_version: "1.0.15", version: "1.1.0", date: "2026-12-01", body: "notes" }],
    ["no handle version, page version", { currentVersion: "", version: "1.1.0", date: null, body: null }, "1.0.0", { current_version: "1.0.0", version: "1.1.0" }],
    ["no version anywhere", { currentVersion: "", version: "1.1.0" }, null, { current_version: "", version: "1.1.0" }],
  ])("toUpdateInfo: %s", (_name, handle, current, expected) => {
    expect(toUpdateInfo(handle, current)).toEqual(expected);
  });
});
