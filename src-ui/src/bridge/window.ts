import { invoke, windowLabel } from "./core";

// The page's own window; every operation goes through the window plug-in the grants admit.
export interface PageWindow {
  readonly label: string;
  minimize(): Promise<void>;
  hide(): Promise<void>;
  close(): Promise<void>;
  startDragging(): Promise<void>;
  toggleMaximize(): Promise<void>;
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
  };
}
