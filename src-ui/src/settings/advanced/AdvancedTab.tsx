import { useEffect, useRef, useState } from "react";
import { SectionHeader, SettingTile } from "../frame/controls";
import { useSettingsContext } from "../frame/SettingsContext";
import { readRetentionDays } from "./retentionDays";
import { Dropdown } from "../../fjordline/Dropdown";

const LOGGING_LEVELS = [
  ["error", "Error"],
  ["warn", "Warn"],
  ["info", "Info"],
  ["debug", "Debug"],
] as const;

const textOf = (value: unknown) => (typeof value === "string" ? value : "");
const levelOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : "info");
const daysOf = (value: unknown) => (typeof value === "number" && value !== 0 ? value : 30);

export function AdvancedTab() {
  const { settings, loading, updateSetting } = useSettingsContext();
  const [modelPath, setModelPath] = useState(() => textOf(settings?.model_path));
  const [loggingLevel, setLoggingLevel] = useState(() => levelOf(settings?.logging_level));
  const [retentionDays, setRetentionDays] = useState(() => daysOf(settings?.history_retention_days));
  const [contextAwareness, setContextAwareness] = useState(() => settings?.context_awareness_enabled === true);
  // Path changes sent and not answered yet: their echoes would overwrite what was typed since.
  const pendingPathChanges = useRef(0);

  useEffect(() => {
    if (!settings) return;
    if (pendingPathChanges.current === 0) setModelPath(textOf(settings.model_path));
    setLoggingLevel(levelOf(settings.logging_level));
    setRetentionDays(daysOf(settings.history_retention_days));
    setContextAwareness(settings.context_awareness_enabled === true);
  }, [settings]);

  const changeModelPath = async (text: string) => {
    setModelPath(text);
    pendingPathChanges.current += 1;
    try {
      await updateSetting("model_path", text === "" ? null : text);
    } catch (error) {
      console.error("Failed to update model path:", error);
    } finally {
      pendingPathChanges.current -= 1;
    }
  };

  const changeLoggingLevel = (level: string) => {
    setLoggingLevel(level);
    updateSetting("logging_level", level).catch((error) => console.error("Failed to update logging level:", error));
  };

  const changeRetention = (text: string) => {
    const days = readRetentionDays(text);
    if (days === null) return;
    setRetentionDays(days);
    updateSetting("history_retention_days", days).catch((error) =>
      console.error("Failed to update history retention days:", error),
    );
  };

  if (loading && !settings) return <div className="fjordline-section-header">Loading...</div>;

  return (
    <>
      <SectionHeader>Advanced Paths & Logs</SectionHeader>
      <div className="fjordline-tile cursor-default flex-col items-stretch gap-0" data-setting="model-path">
        <div className="content">
          <div className="name">Model Path</div>
          <div className="description">Custom filesystem path for GGUF/Bin models.</div>
        </div>
        <input
          className="fjordline-input mt-3 w-full"
          placeholder="Leave empty for default"
          aria-label="Model Path"
          value={modelPath}
          onChange={(event) => void changeModelPath(event.target.value)}
        />
      </div>
      <SettingTile name="Logging Verbosity" description="Level of detail in console logs." testId="logging-level">
        <Dropdown aria-label="Logging Verbosity" value={loggingLevel} onChange={(event) => changeLoggingLevel(event.target.value)}>
          {LOGGING_LEVELS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </Dropdown>
      </SettingTile>
      <SettingTile name="History Retention" description="Automatic cleanup period for database." testId="retention">
        <div className="flex w-[120px] items-center gap-2">
          <input
            type="number"
            min={1}
            className="fjordline-input w-full"
            aria-label="History Retention"
            value={retentionDays}
            onChange={(event) => changeRetention(event.target.value)}
          />
          <span className="text-xs text-white/50">days</span>
        </div>
      </SettingTile>

      <SectionHeader>System Intelligence</SectionHeader>
      <SettingTile name="Context Awareness" description="Coming soon." testId="context-awareness">
        <label className="toggle-switch">
          <input type="checkbox" aria-label="Context Awareness" checked={contextAwareness} disabled readOnly />
          <span className="slider" />
        </label>
      </SettingTile>
    </>
  );
}
