import { useCallback, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { cn } from "../../lib/cn";
import { useEvent } from "../../fjordline/useEvent";
import type { NotificationPayload } from "../types";
import { Toast, type ToastItem } from "./Toast";

// The cards stand at the foot of the window's card, inside it; before the card is drawn, at the
// window's. The list stays here, so that a card outlives the change.
export function ToastContainer({ card }: { card: HTMLElement | null }) {
  const [toasts, setToasts] = useState<ToastItem[]>([]);
  const counter = useRef(0);

  useEvent<NotificationPayload>("notification", ({ level, title, message }) => {
    const id = counter.current++;
    setToasts((shown) =>
      shown.some((t) => t.title === title && t.message === message && t.type === level)
        ? shown
        : [...shown, { id, title, message, type: level }],
    );
  });
  const remove = useCallback((id: number) => setToasts((shown) => shown.filter((t) => t.id !== id)), []);

  const list = (
    <div className={cn("pointer-events-none right-4 bottom-4 z-[1000] flex flex-col gap-2", card ? "absolute" : "fixed")} data-toasts>
      {toasts.map((toast) => (
        <Toast key={toast.id} toast={toast} onRemove={remove} />
      ))}
    </div>
  );
  return card ? createPortal(list, card) : list;
}
