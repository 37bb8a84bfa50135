import type { SelectHTMLAttributes } from "react";
import { cn } from "../lib/cn";

// A select element cannot draw its own chevron, and the page policy admits no picture
// that is not one of the page's files, so the chevron is drawn beside it.
export function Dropdown({ className, holderClassName, ...props }: SelectHTMLAttributes<HTMLSelectElement> & { holderClassName?: string }) {
  return (
    <span className={cn("relative inline-flex max-w-full", holderClassName)}>
      <select className={cn("dropdown", className)} {...props} />
      <svg
        className="pointer-events-none absolute top-1/2 right-2.5 h-2.5 w-2.5 -translate-y-1/2"
        viewBox="0 0 24 24"
        fill="none"
        stroke="#fff"
        strokeWidth="2"
        strokeLinecap="round"
        strokeLinejoin="round"
        aria-hidden="true"
        data-dropdown-chevron
      >
        <polyline points="6 9 12 15 18 9" />
      </svg>
    </span>
  );
}
