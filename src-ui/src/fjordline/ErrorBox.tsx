import type { ReactNode } from "react";
import { cn } from "../lib/cn";

// The red box in which a page tells a failure, shared by the settings tabs and the wizard.
export function ErrorBox({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div role="alert" className={cn("mt-3 rounded-lg border border-red-700 bg-red-950 p-3 text-sm text-red-300", className)} data-error-box>
      {children}
    </div>
  );
}
