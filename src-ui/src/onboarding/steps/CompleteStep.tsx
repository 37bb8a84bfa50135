import { useEffect, useRef } from "react";
import { getCurrentWindow, invoke } from "../../bridge";
import type { StepProps } from "../onboardingSteps";

export function CompleteStep({ hold, setError }: StepProps) {
  const finish = useRef<HTMLButtonElement>(null);
  useEffect(() => finish.current?.focus(), []);

  const finishAndMinimize = async () => {
    try {
      await invoke("update_setting", { key: "onboarding_completed", value: true });
      hold("onboarding_completed", true);
      await getCurrentWindow().close();
    } catch (failure) {
      console.error("Failed to complete onboarding:", failure);
      setError("Failed to complete onboarding");
    }
  };

  return (
    <div className="flex w-full max-w-md flex-col items-center text-center">
      <div className="flex h-20 w-20 items-center justify-center rounded-full border border-green-500 bg-green-500/20 shadow-[0_0_24px_rgba(34,197,94,0.4)]">
        <svg width="36" height="36" viewBox="0 0 16 16" fill="none" stroke="rgb(74 222 128)" strokeWidth="2" aria-hidden="true">
          <path d="M3 8.5l3.2 3L13 4.5" />
        </svg>
      </div>
      <h2 className="mt-5 text-2xl font-bold text-white">You're All Set!</h2>
      <p className="mt-1 text-sm text-white/50">Velloran is ready to use.</p>
      <div className="mt-4 w-full rounded-lg bg-white/5 p-3 text-xs text-white/60">
        <div>Minimizing to system tray...</div>
        <div>Use your hotkey to start speaking anywhere.</div>
      </div>
      <button ref={finish} type="button" className="fjordline-btn mt-6 w-full" onClick={() => void finishAndMinimize()}>
        Finish & Minimize
      </button>
    </div>
  );
}
