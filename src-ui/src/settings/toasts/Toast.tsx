import { useEffect, useState } from "react";
import { cn } from "../../lib/cn";
import type { NotificationLevel } from "../types";

export const TOAST_VISIBLE_MS = 5000;
export const TOAST_FADE_MS = 300;

export interface ToastItem {
  id: number;
  title: string;
  message: string;
  type: NotificationLevel;
}

const GROUND: Record<NotificationLevel, string> = {
  success: "bg-gray-800",
  error: "bg-black",
  warning: "bg-gray-700",
  info: "bg-gray-500",
};

function LevelIcon({ type }: { type: NotificationLevel }) {
  const common = { width: 20, height: 20, viewBox: "0 0 24 24", fill: "none", stroke: "currentColor", strokeWidth: 2, "aria-hidden": true } as const;
  switch (type) {
    case "success":
      return <svg {...common}><path d="M5 13l4 4L19 7" /></svg>;
    case "error":
      return <svg {...common}><path d="M6 6l12 12M18 6L6 18" /></svg>;
    case "warning":
      return <svg {...common}><path d="M12 3l10 18H2L12 3z" /><path d="M12 10v4M12 17v.5" /></svg>;
    default:
      return <svg {...common}><circle cx="12" cy="12" r="10" /><path d="M12 11v6M12 7v.5" /></svg>;
  }
}

// Each card times itself from its own appearance, so a newer card never prolongs an older one.
export function Toast({ toast, onRemove }: { toast: ToastItem; onRemove: (id: number) => void }) {
  const [leaving, setLeaving] = useState(false);
  useEffect(() => {
    if (leaving) {
      const timer = setTimeout(() => onRemove(toast.id), TOAST_FADE_MS);
      return () => clearTimeout(timer);
    }
    const timer = setTimeout(() => setLeaving(true), TOAST_VISIBLE_MS);
    return () => clearTimeout(timer);
  }, [leaving, onRemove, toast.id]);

  return (
    <div
      role="alert"
      aria-live="polite"
      data-toast-id={toast.id}
      data-level={toast.type}
      className={cn(
        "pointer-events-auto flex w-full min-w-[300px] max-w-[28rem] items-start gap-3 rounded-lg p-4 text-white shadow-lg",
        "transition-all duration-300",
        GROUND[toast.type],
        leaving ? "translate-y-2 opacity-0" : "translate-y-0 opacity-100",
      )}
    >
      <div className="shrink-0">
        <LevelIcon type={toast.type} />
      </div>
      <div className="min-w-0 flex-1">
        <div className="text-sm font-semibold">{toast.title}</div>
        <div className="text-sm break-all opacity-90">{toast.message}</div>
      </div>
      <button
        type="button"
        aria-label="Close notification"
        className="shrink-0 opacity-70 hover:opacity-100"
        onClick={() => setLeaving(true)}
      >
        <svg width="16" height="16" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
          <path d="M6 6l12 12M18 6L6 18" />
        </svg>
      </button>
    </div>
  );
}
