import { useSettingsContext } from "../frame/SettingsContext";

export function UpdateControls() {
  const { updaterState, checkForUpdatesNow, installUpdateNow } = useSettingsContext();
  const { currentVersion, availableUpdate, updateStatus, updateProgress, isCheckingUpdate } = updaterState;
  const available = availableUpdate?.version ? availableUpdate.version : null;
  return (
    <div className="-mt-1 mb-3 px-1" data-update-controls>
      <div className="fjordline-control-row">
        <button type="button" className="download-btn" disabled={isCheckingUpdate} onClick={() => void checkForUpdatesNow()}>
          {isCheckingUpdate ? "Checking..." : "Check now"}
        </button>
        {available && (
          <button type="button" className="download-btn" disabled={isCheckingUpdate} onClick={() => void installUpdateNow()}>
            {isCheckingUpdate ? "Installing..." : "Install now"}
          </button>
        )}
        {updateProgress !== null && <span className="text-[11px] opacity-50" data-update-progress>{updateProgress}%</span>}
      </div>
      <div className="mt-2 text-[11px] text-white/50">
        <div data-current-version>Current version: {currentVersion ?? "loading..."}</div>
        {available && <div data-available-version>Available version: {available}</div>}
        {updateStatus && <div data-update-status>{updateStatus}</div>}
      </div>
    </div>
  );
}
