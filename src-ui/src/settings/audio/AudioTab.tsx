import { useState } from "react";
import { invoke } from "../../bridge";
import { CircularArrowsIcon, SectionHeader, SettingTile, ToggleSwitch } from "../frame/controls";
import { useSettingsContext } from "../frame/SettingsContext";
import { useSettingField } from "../frame/useSettingField";
import { useMicLevelMonitor } from "./useMicLevelMonitor";
import { Dropdown } from "../../fjordline/Dropdown";

const DEFAULT_GATE = 28;
const PERMISSION_WAIT_MS = 8000;
const PERMISSION_POLL_MS = 250;
const PREFERENCES_SETTLE_MS = 1500;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const microphoneOf = (value: unknown) => (typeof value === "string" && value !== "" ? value : "default");
const gateOf = (value: unknown) => (typeof value === "number" ? value : DEFAULT_GATE);

function PermissionTile() {
  const { refreshDevices, refreshPermissions } = useSettingsContext();
  const [opening, setOpening] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const open = async () => {
    setOpening(true);
    setError(null);
    try {
      await invoke("request_microphone_permission").catch((failure) =>
        console.warn("Failed to trigger microphone permission prompt:", failure),
      );
      const started = Date.now();
      let missing: string[] = [];
      const read = async () => (missing = await invoke<string[]>("check_permissions").catch(() => missing));
      await read();
      while (missing.includes("Microphone") && Date.now() - started < PERMISSION_WAIT_MS) {
        await wait(PERMISSION_POLL_MS);
        await read();
      }
      if (missing.includes("Microphone")) {
        await invoke("open_microphone_preferences");
        await wait(PREFERENCES_SETTLE_MS);
        await refreshPermissions();
        await refreshDevices();
      } else {
        await refreshPermissions();
        await refreshDevices();
      }
    } catch (failure) {
      console.error("Failed to open microphone settings:", failure);
      setError("Failed to open microphone settings");
    } finally {
      setOpening(false);
    }
  };

  const recheck = async () => {
    setError(null);
    await refreshPermissions();
    await refreshDevices();
  };

  return (
    <div className="fjordline-tile permission-warning-tile" data-permission-tile>
      <div className="permission-warning-header">
        <div className="permission-warning-icon">!</div>
        <div className="content">
          <div className="name">Microphone permission is missing</div>
          <div className="description">Velloran cannot record audio until microphone access is granted in macOS settings.</div>
        </div>
      </div>
      <div className="permission-warning-actions">
        <button type="button" className="fjordline-btn secondary fjordline-btn-accent-text" disabled={opening} onClick={() => void open()}>
          {opening ? "Opening..." : "Open Microphone Settings"}
        </button>
        <button type="button" className="fjordline-btn secondary" disabled={opening} onClick={() => void recheck()}>
          Recheck
        </button>
      </div>
      {error && <div className="permission-warning-error">{error}</div>}
    </div>
  );
}

export function AudioTab() {
  const { settings, microphones, missingPermissions, updateSetting, refreshDevices } = useSettingsContext();
  // Failures are the frame's to log; each control keeps what the user chose until the record changes.
  const save = (key: string) => (value: unknown) => updateSetting(key, value);
  const microphoneField = useSettingField(settings, microphoneOf(settings?.selected_microphone), (value) =>
    save("selected_microphone")(value === "default" ? null : value),
  );
  const muteField = useSettingField(settings, settings?.mute_while_recording === true, save("mute_while_recording"));
  const gateField = useSettingField(settings, gateOf(settings?.silence_gate_level), save("silence_gate_level"));
  const microphone = microphoneField.shown;
  const gate = gateField.shown;
  const [refreshingDevices, setRefreshing] = useState(false);
  const permissionMissing = missingPermissions.includes("Microphone");
  const { micInputLevel, micMonitorError } = useMicLevelMonitor(microphone, !permissionMissing);

  const refresh = async () => {
    setRefreshing(true);
    await refreshDevices();
    setRefreshing(false);
  };

  const percent = Math.round(micInputLevel * 100);
  // Sent when the slider is let go, and only when it differs from the value stored or on its way.
  const letGo = () => {
    if (settings) gateField.commit();
  };
  return (
    <>
      {permissionMissing && <PermissionTile />}

      <SectionHeader>Input Devices</SectionHeader>
      {/* The list stays on the right however long its names are: it is cut with an ellipsis, and in a
          window narrower than the program's own it gives up width before the description does. */}
      <div className="fjordline-tile cursor-default" data-setting="microphone">
        <div className="content min-w-40">
          <div className="name">Active Microphone</div>
          <div className="description">Select the source for speech transcription.</div>
          <div className="mic-meter-row">
            <span className="mic-meter-label">Input Level</span>
            <div className="mic-meter-track" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={percent}>
              <div className="mic-meter-fill" style={{ width: `${percent}%` }} />
            </div>
          </div>
          {micMonitorError && <div className="mic-meter-error">{micMonitorError}</div>}
        </div>
        <div className="flex min-w-0 items-center gap-2">
          <Dropdown
            className="min-w-0"
            holderClassName="min-w-0"
            aria-label="Active Microphone"
            value={microphone}
            disabled={refreshingDevices}
            onChange={(event) => microphoneField.set(event.target.value)}
          >
            <option value="default">Default Device</option>
            {microphones.map((device) => (
              <option key={device.name} value={device.name}>
                {device.is_default ? `${device.name} (Default)` : device.name}
              </option>
            ))}
          </Dropdown>
          <button type="button" className="fjordline-btn-icon" title="Refresh devices" aria-label="Refresh devices" onClick={() => void refresh()}>
            <CircularArrowsIcon spinning={refreshingDevices} />
          </button>
        </div>
      </div>

      <SectionHeader>Recording Options</SectionHeader>
      <SettingTile name="Mute While Recording" description="Silence other apps while you are talking." testId="mute">
        <ToggleSwitch checked={muteField.shown} onChange={muteField.set} label="Mute While Recording" />
      </SettingTile>
      <div className="fjordline-tile cursor-default flex-col items-stretch gap-0" data-setting="silence-gate">
        <div className="flex items-center justify-between">
          <div className="content">
            <div className="name">Silence Gate</div>
            <div className="description">Suppresses transcription on near-silent recordings to reduce hallucinations.</div>
          </div>
          <span className="mic-meter-value">{Math.round(gate)}%</span>
        </div>
        <div className="silence-gate-row">
          <span className="silence-gate-label">More sensitive</span>
          <div className="volume-container silence-gate-slider-container">
            <input
              type="range"
              className="fjordline-range"
              aria-label="Silence Gate"
              min={0}
              max={100}
              step={1}
              value={gate}
              onChange={(event) => gateField.edit(Number(event.target.value))}
              onMouseUp={letGo}
              onTouchEnd={letGo}
              onKeyUp={letGo}
              onBlur={letGo}
            />
          </div>
          <span className="silence-gate-label">Stricter gate</span>
        </div>
        <div className="mt-2 text-[11px] text-white/50" data-gate-note>
          Default: 28%. Increase this if pauses produce random text.{gateField.saving ? " Saving..." : ""}
        </div>
      </div>
    </>
  );
}
