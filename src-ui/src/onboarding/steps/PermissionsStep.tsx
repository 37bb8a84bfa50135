import { useCallback, useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { cn } from "../../lib/cn";
import { StepButtons } from "../OnboardingLayout";
import type { StepProps } from "../onboardingSteps";

export function PermissionsStep({ next, back }: StepProps) {
  const [missing, setMissing] = useState<string[]>([]);
  const [checking, setChecking] = useState(true);
  const [error, setError] = useState<string | null>(null);

  const check = useCallback(async () => {
    setChecking(true);
    setError(null);
    try {
      setMissing(await invoke<string[]>("check_permissions"));
    } catch (failure) {
      console.error("Failed to check permissions:", failure);
      setError("Failed to check permissions");
    } finally {
      setChecking(false);
    }
  }, []);

  useEffect(() => void check(), [check]);
  const granted = !missing.includes("Microphone");

  return (
    <div className="flex w-full max-w-lg flex-col items-center text-center">
      <h2 className="text-2xl font-bold text-white">Grant Permissions</h2>
      <p className="mt-1 text-sm text-white/50">
        Give permission to use the microphone and accessibility
        <br />
        to let the app work fully.
      </p>
      <div className="fjordline-tile mt-5 w-full cursor-default gap-3 text-left" data-permission="Microphone">
        <div
          className={cn("flex h-8 w-8 shrink-0 items-center justify-center rounded-full", granted ? "bg-green-600" : "bg-white/10")}
          data-granted={granted}
        >
          {granted && (
            <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="white" strokeWidth="2" aria-hidden="true">
              <path d="M3 8.5l3.2 3L13 4.5" />
            </svg>
          )}
        </div>
        <div className="content">
          <div className="name">Microphone Access</div>
          <div className="description">Required to capture your voice for transcription.</div>
        </div>
      </div>
      <div className="mt-3 w-full rounded-lg bg-white/5 p-3 text-left text-xs text-white/50">
        If you grant permissions and the check doesn't update, click "Recheck". On macOS, always run the app from /Applications.
      </div>
      {error && <p className="mt-2 text-xs text-red-400">{error}</p>}
      <StepButtons back={back}>
        <button type="button" className="fjordline-btn secondary" disabled={checking} onClick={() => void check()}>
          {checking ? "Checking..." : "Recheck"}
        </button>
        <button type="button" className="fjordline-btn" onClick={next}>
          Continue
        </button>
      </StepButtons>
    </div>
  );
}
