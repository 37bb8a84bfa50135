import { invoke, listen, windowLabel } from "./core";
import type { UnlistenFn } from "./runtime";

// The page's own window; every operation goes through the window plug-in the grants admit.
export interface PageWindow {
  readonly label: string;
  minimize(): Promise<void>;
  hide(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
  isFocused(): Promise<boolean>;
  // Told the new focus each time the window gains or loses it.
  onFocusChanged(handler: (focused: boolean) => void): Promise<UnlistenFn>;
}

export function getCurrentWindow(): PageWindow {
  const label = windowLabel();
  const call = (command: string) => () => invoke<void>(`plugin:window|${command}`, { label });
  return {
    label,
    minimize: call("minimize"),
    hide: call("hide"),
    close: call("close"),
    startDragging: call("start_dragging"),
    toggleMaximize: call("internal_toggle_maximize"),
    isFocused: () => invoke<boolean>("plugin:window|is_focused", { label }),
    onFocusChanged: (handler) => listen<unknown>("window-focus-changed", (event) => handler(event.payload === true)),
  };
}
