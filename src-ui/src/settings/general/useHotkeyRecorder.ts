import { useCallback, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { formatHotkeyForDisplay, formatKeyCombination, useHotkeyRecording } from "../../hotkeys";
import { errorText } from "../frame/failures";
import type { BindingChangeResult } from "../types";

// Reads a binding answer: the new hotkey, or the failure text of a refused change.
function bindingOutcome(result: BindingChangeResult | null, fallback: string): { hotkey: string } | { error: string } {
  if (result?.success) return { hotkey: result.binding?.current_binding || fallback };
  return { error: errorText(result?.error) || "Hotkey change was refused" };
}

// The General tab's hotkey: recorded anew, reset to the default, or taken from the settings.
export function useHotkeyRecorder(onBindingChanged: () => void) {
  const [currentHotkey, setCurrentHotkey] = useState("");
  const [error, setError] = useState<string | null>(null);
  const hotkeyRef = useRef<HTMLDivElement>(null);
  const changed = useRef(onBindingChanged);
  changed.current = onBindingChanged;

  const syncFromSettingsHotkey = useCallback((hotkey: string | null | undefined) => {
    if (typeof hotkey === "string") setCurrentHotkey((shown) => (shown === hotkey ? shown : hotkey));
  }, []);

  // Both binding commands answer alike; `lead` is the console lead-in of a failure.
  const applyBinding = useCallback(async (request: () => Promise<BindingChangeResult>, sent: string, lead: string) => {
    try {
      const outcome = bindingOutcome(await request(), sent);
      if ("hotkey" in outcome) {
        setCurrentHotkey(outcome.hotkey);
        setError(null);
        changed.current();
        return;
      }
      console.error(lead, outcome.error);
      setError(outcome.error);
    } catch (failure) {
      console.error(lead, failure);
      setError(errorText(failure));
    }
  }, []);

  // Escape or a click beside the hotkey field ends the recording with no keys.
  const { recording: isRecording, keys: recordedKeys, start } = useHotkeyRecording(
    {
      suspendFailed: (failure) => {
        console.error("Failed to suspend binding:", failure);
        setError(errorText(failure));
      },
      started: () => setError(null),
      recorded: (binding) =>
        applyBinding(() => invoke<BindingChangeResult>("change_binding", { newBinding: binding }), binding, "Failed to change hotkey:"),
      resumeFailed: (failure) => console.error("Failed to resume binding:", failure),
    },
    hotkeyRef,
  );
  const startRecording = useCallback(() => void start(), [start]);

  const handleResetHotkey = useCallback(
    () => applyBinding(() => invoke<BindingChangeResult>("reset_binding"), "", "Failed to reset hotkey:"),
    [applyBinding],
  );

  return {
    currentHotkey,
    isRecording,
    recordedKeys,
    error,
    hotkeyRef,
    startRecording,
    handleResetHotkey,
    syncFromSettingsHotkey,
    formatKeyCombination,
    formatHotkeyForDisplay,
  };
}
