import type { ComponentType } from "react";
import { AdvancedTab } from "../advanced/AdvancedTab";
import { AudioTab } from "../audio/AudioTab";
import { DiagnosticsTab } from "../diagnostics/DiagnosticsTab";
import { GeneralTab } from "../general/GeneralTab";
import { HistoryTab } from "../history/HistoryTab";
import { ModelTab } from "../model/ModelTab";
import { VocabularyTab } from "../vocabulary/VocabularyTab";

export interface SettingsTab {
  key: string;
  label: string;
  component: ComponentType;
}

export const SETTINGS_TABS: readonly SettingsTab[] = Object.freeze([
  { key: "general", label: "General", component: GeneralTab },
  { key: "model", label: "Model", component: ModelTab },
  { key: "audio", label: "Audio", component: AudioTab },
  { key: "history", label: "History", component: HistoryTab },
  { key: "vocabulary", label: "Vocabulary", component: VocabularyTab },
  { key: "advanced", label: "Advanced", component: AdvancedTab },
  { key: "diagnostics", label: "Diagnostics", component: DiagnosticsTab },
]);

export const DEFAULT_TAB = "general";

export function isTabKey(value: unknown): value is string {
  return typeof value === "string" && SETTINGS_TABS.some((tab) => tab.key === value);
}

export function tabFromQuery(search: string): string {
  const requested = new URLSearchParams(search).get("tab");
  return isTabKey(requested) ? requested : DEFAULT_TAB;
}
