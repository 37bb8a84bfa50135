import { useLayoutEffect, useRef, type ReactNode } from "react";
import { cn } from "../lib/cn";
import { scrollIntoArea } from "./scrollIntoArea";

// The red box in which a page tells a failure, shared by the settings tabs and the wizard.
// A tab tells its failures at its foot, far below the control that failed: the box scrolls
// itself into view when it appears and when its text changes.
export function ErrorBox({ children, className }: { children: ReactNode; className?: string }) {
  const box = useRef<HTMLDivElement>(null);
  const told = useRef<string | null>(null);
  useLayoutEffect(() => {
    const shown = box.current;
    if (!shown || shown.textContent === told.current) return;
    told.current = shown.textContent;
    scrollIntoArea(shown);
  });
  return (
    <div ref={box} role="alert" className={cn("mt-3 rounded-lg border border-red-700 bg-red-950 p-3 text-sm text-red-300", className)} data-error-box>
      {children}
    </div>
  );
}
