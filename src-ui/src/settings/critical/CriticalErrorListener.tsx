import { useCallback, useState } from "react";
import { useEvent } from "../../fjordline/useEvent";
import type { CriticalErrorPayload } from "../types";
import { CriticalErrorDialog } from "./CriticalErrorDialog";

// A later error replaces the one shown; its details toggle starts closed again.
export function CriticalErrorListener() {
  const [held, setHeld] = useState<{ error: CriticalErrorPayload; serial: number } | null>(null);
  useEvent<CriticalErrorPayload>("critical-error", (error) => setHeld((previous) => ({ error, serial: (previous?.serial ?? 0) + 1 })));
  const close = useCallback(() => setHeld(null), []);
  return held ? <CriticalErrorDialog key={held.serial} error={held.error} onClose={close} /> : null;
}
