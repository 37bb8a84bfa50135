import { SectionHeader, SettingTile } from "../frame/controls";
import { useSettingsContext } from "../frame/SettingsContext";
import { readRetentionDays } from "./retentionDays";
import { Dropdown } from "../../fjordline/Dropdown";
import { useSettingField } from "../frame/useSettingField";
import { NumberInput, NumberRefusal } from "../frame/NumberField";

const LOGGING_LEVELS = [
  ["error", "Error"],
  ["warn", "Warn"],
  ["info", "Info"],
  ["debug", "Debug"],
] as const;

const textOf = (value: unknown) => (typeof value === "string" ? value : "");
const levelOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : "info");
const daysOf = (value: unknown) => (typeof value === "number" && value !== 0 ? value : 30);

const logged = (lead: string, run: Promise<void>) =>
  run.catch((error) => {
    console.error(lead, error);
    throw error;
  });

export function AdvancedTab() {
  const { settings, loading, updateSetting } = useSettingsContext();
  const modelPath = useSettingField(settings, textOf(settings?.model_path), (text) =>
    logged("Failed to update model path:", updateSetting("model_path", text === "" ? null : text)),
  );
  const loggingLevel = useSettingField(settings, levelOf(settings?.logging_level), (level) =>
    logged("Failed to update logging level:", updateSetting("logging_level", level)),
  );
  // Empty text, no number or less than 1 sends nothing and shows the stored number again.
  const storedDays = String(daysOf(settings?.history_retention_days));
  const retention = useSettingField(
    settings,
    storedDays,
    (text) => logged("Failed to update history retention days:", updateSetting("history_retention_days", Number(text))),
    (text) => {
      const days = readRetentionDays(text);
      return days === null ? null : String(days);
    },
  );
  const contextAwareness = settings?.context_awareness_enabled === true;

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
          value={modelPath.shown}
          onChange={(event) => modelPath.set(event.target.value)}
        />
      </div>
      <SettingTile name="Logging Verbosity" description="Level of detail in console logs." testId="logging-level">
        <Dropdown aria-label="Logging Verbosity" value={loggingLevel.shown} onChange={(event) => loggingLevel.set(event.target.value)}>
          {LOGGING_LEVELS.map(([value, label]) => (
            <option key={value} value={value}>
              {label}
            </option>
          ))}
        </Dropdown>
      </SettingTile>
      <SettingTile
        name="History Retention"
        description={
          <>
            Automatic cleanup period for database.
            <NumberRefusal field={retention} stored={`${storedDays} days`} />
          </>
        }
        testId="retention"
      >
        <div className="flex w-[120px] items-center gap-2">
          <NumberInput field={retention} label="History Retention" min={1} />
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
