import type { ReactNode } from "react";
import { cn } from "../lib/cn";
import { WindowControls } from "../fjordline/WindowControls";
import { ONBOARDING_STEPS, type OnboardingStep } from "./onboardingSteps";

// "Close" closes the window and leaves onboarding unfinished.
export function OnboardingWindowControls() {
  return <WindowControls closeAction="close" />;
}

function StepDots({ step }: { step: OnboardingStep | null }) {
  const current = step ? ONBOARDING_STEPS.indexOf(step) : -1;
  return (
    <div className="flex items-center justify-center gap-1.5" data-step-dots>
      {ONBOARDING_STEPS.map((key, index) => (
        <div
          key={key}
          data-dot={index === current ? "current" : current >= 0 && index < current ? "done" : "later"}
          className={cn(
            "h-2 rounded-full transition-all duration-300",
            index === current ? "w-8 bg-[var(--accent-main)]" : "w-2",
            index !== current && current >= 0 && index < current && "bg-[var(--accent-main)]/50",
            index !== current && !(current >= 0 && index < current) && "bg-white/10",
          )}
        />
      ))}
    </div>
  );
}

export function OnboardingLayout({ step, error, children }: { step: OnboardingStep | null; error: string | null; children: ReactNode }) {
  return (
    <div className="fjordline-body">
      <div className="window-stack onboarding-fjordline-window">
        <div className="window-drag-region window-drag-region-onboarding" data-drag-region />
        <OnboardingWindowControls />
        <div className="window-inner onboarding-fjordline" style={{ display: "flex", flexDirection: "column" }}>
          {error && (
            <div className="mx-auto mt-3 rounded-lg border border-red-500 bg-red-950/70 px-4 py-2 text-sm text-red-300" role="alert" data-banner>
              {error}
            </div>
          )}
          <div className="grid grid-cols-3 items-center px-6 pt-6 pb-4">
            <div />
            <StepDots step={step} />
            <div className="text-right text-lg font-bold" data-word-mark>
              <span className="text-white">Vello</span>
              <span className="text-[var(--accent-main)]">ran</span>
            </div>
          </div>
          <div className="h-px bg-white/5" />
          <div className="flex flex-1 items-center justify-center overflow-hidden p-6" data-step={step ?? ""}>
            {children}
          </div>
          <div className="grain" />
        </div>
      </div>
    </div>
  );
}

// A step's buttons: "Back" at its own width, the others sharing the rest of the row.
export function StepButtons({ back, children, className }: { back?: () => void; children?: ReactNode; className?: string }) {
  return (
    <div className={cn("mt-6 flex w-full gap-2", className)}>
      {back && (
        <button type="button" className="fjordline-btn secondary" onClick={back}>
          Back
        </button>
      )}
      <div className="flex flex-1 gap-2 [&>*]:flex-1">{children}</div>
    </div>
  );
}
