import { useCallback, useRef, useState } from "react";
import { useEvent } from "../../fjordline/useEvent";
import type { NotificationPayload } from "../types";
import { Toast, type ToastItem } from "./Toast";

export function ToastContainer() {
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

  return (
    <div className="pointer-events-none fixed right-4 bottom-4 z-[1000] flex flex-col gap-2" data-toasts>
      {toasts.map((toast) => (
        <Toast key={toast.id} toast={toast} onRemove={remove} />
      ))}
    </div>
  );
}
