import { useCallback, useEffect, useState } from "react";
import { invoke, listen } from "../../bridge";
import { formatHotkeyForDisplay, formatKeyCombination, matchesHotkey, useHotkeyRecording } from "../../hotkeys";
import { onActivateKey } from "../../fjordline";
import { cn } from "../../lib/cn";
import type { BindingChangeResult } from "../../settings/types";
import { StepButtons } from "../OnboardingLayout";
import type { StepProps } from "../onboardingSteps";

type Phase = "idle" | "start" | "stop";

const hotkeyOf = (value: unknown) => (typeof value === "string" ? value : "");

export function HotkeyStep({ settings, hold, next, back }: StepProps) {
  const [shown, setShown] = useState(() => hotkeyOf(settings.hotkey));
  const [phase, setPhase] = useState<Phase>("idle");
  const [tested, setTested] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Leaving the step during a capture resumes the native hotkey too (the hook's own exit).
  const { recording: capturing, keys: captured, start: startCapture } = useHotkeyRecording({
    suspendFailed: (failure) => {
      console.error("Failed to suspend binding", failure);
      setError("Failed to pause active hotkey while recording a new one.");
    },
    started: () => setError(null),
    recorded: async (sent) => {
      try {
        const result = await invoke<BindingChangeResult>("change_binding", { newBinding: sent });
        if (!result?.success) throw new Error(result?.error ?? "refused");
        const hotkey = result.binding?.current_binding || sent;
        setShown(hotkey);
        hold("hotkey", hotkey);
        setError(null);
        setPhase("idle");
        setTested(false);
      } catch (failure) {
        console.error("Failed to save hotkey", failure);
        setError("Failed to save hotkey");
      }
    },
    resumeFailed: (failure, left) => {
      console.error("Failed to resume binding", failure);
      if (!left) setError("Failed to resume hotkey registration.");
    },
  });

  const detected = useCallback((next: Phase) => {
    setPhase(next);
    setTested(true);
  }, []);

  useEffect(() => {
    let live = true;
    let unlisten: (() => void) | undefined;
    listen<unknown>("hotkey-pressed", ({ payload }) => {
      if (live && (payload === "start" || payload === "stop")) detected(payload);
    })
      .then((stop) => (live ? (unlisten = stop) : stop()))
      .catch((failure) => console.error("Failed to subscribe to hotkey test events", failure));
    return () => {
      live = false;
      unlisten?.();
    };
  }, [detected]);

  // The page's own test of the shown hotkey, while no capture runs.
  useEffect(() => {
    if (capturing) return;
    const onDown = (event: KeyboardEvent) => {
      if (matchesHotkey(event, shown)) detected("start");
    };
    window.addEventListener("keydown", onDown, true);
    return () => window.removeEventListener("keydown", onDown, true);
  }, [capturing, shown, detected]);

  return (
    <div className="flex w-full max-w-lg flex-col items-center text-center">
      <h2 className="text-2xl font-bold text-white">Test Your Hotkey</h2>
      <p className="mt-1 text-sm text-white/50">The default hotkey is set. Test it or change it below.</p>
      <div className="fjordline-tile mt-5 w-full cursor-default text-left">
        <div className="content">
          <div className="name">Recording Hotkey</div>
          <div className="description">Global shortcut to start dictation.</div>
        </div>
        <div
          className={cn("fjordline-hotkey-display cursor-pointer", capturing && "recording")}
          role="button"
          tabIndex={0}
          data-hotkey-display
          onClick={() => void startCapture()}
          onKeyDown={onActivateKey(() => void startCapture())}
        >
          {capturing ? formatKeyCombination(captured) : formatHotkeyForDisplay(shown)}
        </div>
      </div>
      <div className="mt-4 w-full rounded-lg bg-white/5 p-4 text-center" data-hotkey-test>
        {tested ? (
          <>
            <div className="text-green-400">Works perfectly! You are ready to go.</div>
            <div className="mt-1 text-xs text-white/50" data-detected>
              Detected: {phase === "stop" ? "Stop Recording" : "Start Recording"}
            </div>
          </>
        ) : (
          <>
            <div className="text-sm text-white/50">Press the hotkey now to verify it works.</div>
            <div className="text-xs text-white/40">Click on the hotkey above to change it.</div>
          </>
        )}
      </div>
      {error && (
        <div className="mt-3 w-full rounded-lg border border-red-500 p-2 text-xs text-red-300" role="alert" data-step-error>
          {error}
        </div>
      )}
      <StepButtons back={back}>
        <button type="button" className="fjordline-btn" onClick={next}>
          Continue
        </button>
      </StepButtons>
    </div>
  );
}
