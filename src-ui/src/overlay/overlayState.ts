export type OverlayState = string;

export interface OverlayLook {
  content: "bars" | "dots" | "check" | "none";
  label: string;
}

const LOOKS: Readonly<Record<string, OverlayLook>> = {
  recording: { content: "bars", label: "Recording in progress" },
  transcribing: { content: "dots", label: "Transcribing audio" },
  copied: { content: "check", label: "Copied to clipboard" },
};

const UNKNOWN_LOOK: OverlayLook = { content: "none", label: "Transcribing audio" };

export function overlayLook(state: OverlayState): OverlayLook {
  return Object.hasOwn(LOOKS, state) ? LOOKS[state] : UNKNOWN_LOOK;
}

export type OverlayMessage = { kind: "show"; payload: string } | { kind: "hide" } | null;

// Only messages of the page's own window count: a frame or another origin cannot drive the pill.
export function overlayMessage(event: MessageEvent, ownWindow: Window): OverlayMessage {
  if (event.source !== ownWindow || event.origin !== ownWindow.location.origin) return null;
  const data = event.data as { type?: unknown; payload?: unknown } | null;
  if (typeof data !== "object" || data === null) return null;
  if (data.type === "overlay-show") {
    return typeof data.payload === "string" && data.payload !== "" ? { kind: "show", payload: data.payload } : null;
  }
  return data.type === "overlay-hide" ? { kind: "hide" } : null;
}
