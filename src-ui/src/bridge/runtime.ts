// The object the native framework places into every page before the page's scripts run.
export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

export interface BridgeChannel<T = unknown> {
  readonly id: number;
  onmessage?: (message: T) => void;
}

export interface BridgeRuntime {
  readonly label: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): Promise<UnlistenFn>;
  emit(event: string, payload?: unknown): Promise<void>;
  channel<T>(handler: (message: T) => void): BridgeChannel<T>;
}

declare global {
  interface Window {
    __VELLORAN__?: BridgeRuntime;
  }
}

export const BRIDGE_MISSING = "Page bridge is not available";

export function bridgeRuntime(): BridgeRuntime | undefined {
  return typeof window === "undefined" ? undefined : window.__VELLORAN__;
}

// Pages show and log failures as text; the native side already rejects with text, anything
// else (a thrown Error inside a handler) is turned into its message.
export function failureText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  try {
    return JSON.stringify(reason) ?? String(reason);
  } catch {
    return String(reason);
  }
}
