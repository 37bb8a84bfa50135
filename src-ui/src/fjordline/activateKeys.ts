import type { KeyboardEvent } from "react";

// Enter and Space work an element that acts as a button or radio but is not a native control.
export function onActivateKey(action: () => void) {
  return (event: KeyboardEvent) => {
    if (event.key !== "Enter" && event.key !== " ") return;
    event.preventDefault();
    action();
  };
}
