import { useEffect, useId, useRef, useState } from "react";
import type { CriticalErrorPayload } from "../types";
import { useModalFocus } from "./useModalFocus";

export function CriticalErrorDialog({ error, onClose }: { error: CriticalErrorPayload; onClose: () => void }) {
  const titleId = useId();
  const ok = useRef<HTMLButtonElement>(null);
  const card = useRef<HTMLDivElement>(null);
  const [showDetails, setShowDetails] = useState(false);
  const details = typeof error.details === "string" && error.details !== "" ? error.details : null;

  useModalFocus(card, ok);
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);

  return (
    <div
      className="fixed inset-0 z-[2000] flex items-center justify-center bg-black/50 p-4"
      data-critical-backdrop
      onClick={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={card}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        className="w-full max-w-[32rem] rounded-lg bg-white p-6 text-gray-900 shadow-xl dark:bg-gray-800 dark:text-gray-100"
      >
        <div className="flex items-start gap-3">
          <svg className="h-6 w-6 shrink-0 text-amber-500" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
            <path d="M12 3l10 18H2L12 3z" />
            <path d="M12 10v4M12 17v.5" />
          </svg>
          <div className="min-w-0 flex-1">
            <h2 id={titleId} className="text-lg font-semibold">
              {error.title}
            </h2>
            <p className="mt-2 text-sm break-words whitespace-pre-wrap" data-critical-message>
              {error.message}
            </p>
            {details && (
              <>
                <button type="button" className="mt-3 text-sm underline" onClick={() => setShowDetails((shown) => !shown)}>
                  {showDetails ? "Hide Details" : "Show Details"}
                </button>
                {showDetails && (
                  <pre className="mt-2 max-h-[10rem] overflow-auto rounded bg-gray-100 p-2 font-mono text-xs whitespace-pre-wrap dark:bg-gray-900">
                    {details}
                  </pre>
                )}
              </>
            )}
          </div>
        </div>
        <div className="mt-6 flex justify-end">
          <button ref={ok} type="button" className="fjordline-btn" onClick={onClose}>
            OK
          </button>
        </div>
      </div>
    </div>
  );
}
