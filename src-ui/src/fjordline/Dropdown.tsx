import { useRef, type SelectHTMLAttributes } from "react";
import { cn } from "../lib/cn";
import { DropdownList } from "./DropdownList";
import { useDropdownList } from "./useDropdownList";

// A select element cannot draw its own chevron, and the page policy admits no picture
// that is not one of the page's files, so the chevron is drawn beside it.
export function Dropdown({ className, holderClassName, ...props }: SelectHTMLAttributes<HTMLSelectElement> & { holderClassName?: string }) {
  const select = useRef<HTMLSelectElement>(null);
  const { open, listProps, controlProps } = useDropdownList(select);
  return (
    <span className={cn("relative inline-flex max-w-full", holderClassName)}>
      <select
        ref={select}
        className={cn("dropdown", className)}
        {...props}
        {...controlProps}
        onMouseDown={(event) => {
          props.onMouseDown?.(event);
          controlProps.onMouseDown(event);
        }}
        onKeyDown={(event) => {
          props.onKeyDown?.(event);
          controlProps.onKeyDown(event);
        }}
        onBlur={(event) => {
          props.onBlur?.(event);
          controlProps.onBlur();
        }}
      />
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
      {open && <DropdownList label={props["aria-label"]} {...listProps} />}
    </span>
  );
}
