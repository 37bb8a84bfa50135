import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { bindingFromTokens, formatHotkeyForDisplay, formatKeyCombination, keyToken } from "../../hotkeys";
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
  const [recordedKeys, setRecordedKeys] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const hotkeyRef = useRef<HTMLDivElement>(null);
  const recorded = useRef<string[]>([]);
  const held = useRef(new Set<string>());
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
    recorded.current = [];
    held.current.clear();
    setRecordedKeys([]);
    setError(null);
    setIsRecording(true);
    suspended.current = true;
    invoke("suspend_binding").catch((e) => console.error("Failed to suspend binding:", e));
  }, [isRecording]);

  useEffect(() => {
    if (!isRecording) return;
    let ended = false;
    const end = (tokens: string[]) => {
      if (ended) return;
      ended = true;
      void finish(tokens);
    };
    const swallow = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
    };
    const onDown = (event: KeyboardEvent) => {
      swallow(event);
      if (ended) return;
      if (event.code === "Escape") return end([]);
      const token = keyToken(event.code, event.key);
      held.current.add(token);
      if (!recorded.current.includes(token)) {
        recorded.current = [...recorded.current, token];
        setRecordedKeys(recorded.current);
      }
    };
    const onUp = (event: KeyboardEvent) => {
      swallow(event);
      if (ended) return;
      held.current.delete(keyToken(event.code, event.key));
      if (held.current.size === 0 && recorded.current.length > 0) end(recorded.current);
    };
    const onClick = (event: MouseEvent) => {
      if (hotkeyRef.current?.contains(event.target as Node)) return;
      end([]);
    };
    window.addEventListener("keydown", onDown, true);
    window.addEventListener("keyup", onUp, true);
    window.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("keydown", onDown, true);
      window.removeEventListener("keyup", onUp, true);
      window.removeEventListener("click", onClick, true);
    };
  }, [isRecording, finish]);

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
