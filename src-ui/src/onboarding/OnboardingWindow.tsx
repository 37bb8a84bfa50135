import { useSmartWindowDrag, useUiInteractionTrace } from "../fjordline";

// The frame of the onboarding wizard; its steps are built on top of it.
export function OnboardingWindow() {
  useSmartWindowDrag();
  useUiInteractionTrace("onboarding-window");
  return (
    <div className="fjordline-body">
      <div className="window-stack onboarding-fjordline-window">
        <div className="window-drag-region window-drag-region-onboarding" data-drag-region />
        <div className="window-inner onboarding-fjordline">
          <div className="grain" />
        </div>
      </div>
    </div>
  );
}
