import { invoke } from "../../bridge";
import { errorText } from "./failures";
import type { AppSettings, AudioDeviceInfo, ModelInfo, UpdateInfo } from "../types";

export interface InitialData {
  settings: AppSettings | null;
  platform: string;
  isPortable: boolean;
  microphones: AudioDeviceInfo[];
  missingPermissions: string[];
  models: ModelInfo[];
  // Why the model list could not be read, so the tab can say so instead of showing none.
  modelsError: string | null;
  selectedModel: unknown;
  currentVersion: string;
  availableUpdate: UpdateInfo | null;
}

async function orFallback<T>(cmd: string, fallback: T): Promise<T> {
  try {
    return await invoke<T>(cmd);
  } catch (error) {
    if (cmd === "get_settings") console.error("Failed to load settings:", error);
    return fallback;
  }
}

async function loadAll(): Promise<InitialData> {
  const [settings, platform, isPortable, microphones, missingPermissions, [models, modelsError], selectedModel, currentVersion, availableUpdate] =
    await Promise.all([
      orFallback<AppSettings | null>("get_settings", null),
      orFallback("get_platform", "windows"),
      orFallback("get_portable_mode", false),
      orFallback<AudioDeviceInfo[]>("list_microphones", []),
      orFallback<string[]>("check_permissions", []),
      invoke<ModelInfo[]>("get_available_models").then(
        (list): [ModelInfo[], string | null] => [list, null],
        (error): [ModelInfo[], string | null] => [[], errorText(error)],
      ),
      orFallback<unknown>("get_selected_model", "Turbo"),
      orFallback("get_app_version", "unknown"),
      orFallback<UpdateInfo | null>("get_available_update", null),
    ]);
  return { settings, platform, isPortable, microphones, missingPermissions, models, modelsError, selectedModel, currentVersion, availableUpdate };
}

// The page loads once in its life; a second mount of the frame takes the same answers.
let pageLoad: Promise<InitialData> | null = null;

export function initialLoad(): Promise<InitialData> {
  pageLoad ??= loadAll();
  return pageLoad;
}

export function selectedModelFrom(answer: unknown, previous: string): string {
  const text = typeof answer === "string" ? answer : "";
  if (text.includes("Turbo")) return "Turbo";
  if (text.includes("Small")) return "Small";
  return previous;
}
