import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { bindingFromTokens, formatHotkeyForDisplay, formatKeyCombination, useKeyCapture } from "../../hotkeys";
import { errorText } from "../frame/failures";
import type { BindingChangeResult } from "../types";

// Reads a binding answer: the new hotkey, or the failure text of a refused change.
function bindingOutcome(result: BindingChangeResult | null, fallback: string): { hotkey: string } | { error: string } {
  if (result?.success) return { hotkey: result.binding?.current_binding || fallback };
  return { error: errorText(result?.error) || "Hotkey change was refused" };
}

const resume = () => invoke("resume_binding").catch((e) => console.error("Failed to resume binding:", e));

// Records a new hotkey from the keys the user presses while the native hotkey is suspended.
export function useHotkeyRecorder(onBindingChanged: () => void) {
  const [currentHotkey, setCurrentHotkey] = useState("");
  const [isRecording, setIsRecording] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const hotkeyRef = useRef<HTMLDivElement>(null);
  const changed = useRef(onBindingChanged);
  changed.current = onBindingChanged;
  // Whether the native hotkey is ours to resume: the tab can go away in the middle of a recording.
  const suspended = useRef(false);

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

  const finish = useCallback(async (tokens: string[]) => {
    setIsRecording(false);
    suspended.current = false;
    if (tokens.length > 0) {
      const binding = bindingFromTokens(tokens);
      await applyBinding(() => invoke<BindingChangeResult>("change_binding", { newBinding: binding }), binding, "Failed to change hotkey:");
    }
    await resume();
  }, [applyBinding]);

  const startRecording = useCallback(() => {
    if (isRecording) return;
    setError(null);
    setIsRecording(true);
    suspended.current = true;
    invoke("suspend_binding").catch((e) => console.error("Failed to suspend binding:", e));
  }, [isRecording]);

  // Escape or a click beside the hotkey field ends the recording with no keys.
  const recordedKeys = useKeyCapture(isRecording, (tokens) => void finish(tokens), hotkeyRef);

  useEffect(
    () => () => {
      if (!suspended.current) return;
      suspended.current = false;
      void resume();
    },
    [],
  );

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
