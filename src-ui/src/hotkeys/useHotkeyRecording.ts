import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { invoke } from "../bridge";
import { bindingFromTokens } from "./keyTokens";
import { useKeyCapture } from "./useKeyCapture";

export interface HotkeyRecordingHandlers {
  // The native hotkey could not be suspended: no recording starts.
  suspendFailed: (failure: unknown) => void;
  // The native hotkey is suspended and keys are being recorded.
  started?: () => void;
  // The keys were released: the binding text to change to. The binding resumes once this settles.
  recorded: (binding: string) => Promise<void>;
  // The binding could not be resumed; `left` when the recorder went away during a recording.
  resumeFailed: (failure: unknown, left: boolean) => void;
}

// Records a new hotkey while the native one is suspended: the recording starts only once
// suspend_binding has answered, and every way out of it (keys, Escape, a click beside `inside`,
// the recorder going away) resumes the binding once.
export function useHotkeyRecording(handlers: HotkeyRecordingHandlers, inside?: RefObject<HTMLElement | null>) {
  const [recording, setRecording] = useState(false);
  const latest = useRef(handlers);
  latest.current = handlers;
  // Whether the native hotkey is ours to resume, and whether a start is waiting for its answer.
  const suspended = useRef(false);
  const starting = useRef(false);
  const mounted = useRef(true);

  const resume = useCallback(async (left: boolean) => {
    try {
      await invoke("resume_binding");
    } catch (failure) {
      latest.current.resumeFailed(failure, left);
    }
  }, []);

  const start = useCallback(async () => {
    if (suspended.current || starting.current) return;
    starting.current = true;
    try {
      await invoke("suspend_binding");
    } catch (failure) {
      latest.current.suspendFailed(failure);
      return;
    } finally {
      starting.current = false;
    }
    if (!mounted.current) return void resume(true);
    suspended.current = true;
    setRecording(true);
    latest.current.started?.();
  }, [resume]);

  const finish = useCallback(
    async (tokens: string[]) => {
      setRecording(false);
      suspended.current = false;
      try {
        if (tokens.length > 0) await latest.current.recorded(bindingFromTokens(tokens));
      } finally {
        await resume(false);
      }
    },
    [resume],
  );

  const keys = useKeyCapture(recording, (tokens) => void finish(tokens), inside);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (!suspended.current) return;
      suspended.current = false;
      void resume(true);
    };
  }, [resume]);

  return { recording, keys, start };
}
