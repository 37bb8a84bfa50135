import { useEffect, useState } from "react";
import { SectionHeader, SettingTile, ToggleSwitch } from "../frame/controls";
import { useSettingsContext } from "../frame/SettingsContext";
import { UpdateControls } from "./UpdateControls";
import { useAutostart } from "./useAutostart";

export function StartupSection() {
  const { settings, isPortable, updaterState, updateSetting } = useSettingsContext();
  const autostart = useAutostart();
  const [startHidden, setStartHidden] = useState(() => settings?.start_hidden === true);
  const [checkUpdates, setCheckUpdates] = useState(() => settings?.check_updates !== false);

  useEffect(() => {
    setStartHidden(settings?.start_hidden === true);
    setCheckUpdates(settings?.check_updates !== false);
  }, [settings]);

  const toggleAutostart = async (next: boolean) => {
    const before = autostart.enabled;
    autostart.setEnabled(next);
    try {
      await updateSetting("autostart", next);
    } catch (error) {
      console.error("Failed to update autostart:", error);
      autostart.setEnabled(before);
    }
    await autostart.query();
  };

  // A refused change shows the value from before it.
  const toggle = (key: string, show: (value: boolean) => void, lead: string) => async (next: boolean) => {
    show(next);
    try {
      await updateSetting(key, next);
    } catch (error) {
      console.error(lead, error);
      show(!next);
    }
  };

  return (
    <>
      <SectionHeader>Startup &amp; Behavior</SectionHeader>
      <SettingTile
        name="Auto-start on login"
        testId="autostart"
        description={
          <>
            Launch Velloran when you log in to the system.
            {isPortable && (
              <>
                <br />
                Portable mode note: if you move this folder later, launching Velloran once from the new location will refresh
                the login shortcut automatically.
              </>
            )}
          </>
        }
      >
        <ToggleSwitch label="Auto-start on login" checked={autostart.enabled} onChange={(next) => void toggleAutostart(next)} />
      </SettingTile>
      <SettingTile name="Start hidden" description="Start minimized to system tray." testId="start_hidden">
        <ToggleSwitch
          label="Start hidden"
          checked={startHidden}
          onChange={(next) => void toggle("start_hidden", setStartHidden, "Failed to update start hidden:")(next)}
        />
      </SettingTile>
      {isPortable ? (
        <SettingTile
          name="Updates"
          testId="updates"
          description={
            <>
              Portable builds are updated manually. Download a newer ZIP package when a new version is available.
              <br />
              Current version: {updaterState.currentVersion ?? "loading..."}
            </>
          }
        />
      ) : (
        <>
          <SettingTile name="Check for updates" description="Notify when new versions are available." testId="check_updates">
            <ToggleSwitch
              label="Check for updates"
              checked={checkUpdates}
              onChange={(next) => void toggle("check_updates", setCheckUpdates, "Failed to update check updates:")(next)}
            />
          </SettingTile>
          <UpdateControls />
        </>
      )}
    </>
  );
}
