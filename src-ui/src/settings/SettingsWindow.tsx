import { useSmartWindowDrag, useUiInteractionTrace } from "../fjordline";

// The frame of the settings window; its tabs are built on top of it.
export function SettingsWindow() {
  useSmartWindowDrag();
  useUiInteractionTrace("settings-window");
  return (
    <div className="fjordline-body">
      <div className="window-stack">
        <div className="window-drag-region" data-drag-region />
        <div className="window-inner">
          <div className="grain" />
        </div>
      </div>
    </div>
  );
}
