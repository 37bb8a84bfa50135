export type TooltipVisualState = "recording" | "processing" | "copied" | "error";

export function tooltipVisualState(payload: unknown): TooltipVisualState {
  const state = payload ?? "recording";
  if (state === "processing" || state === "transcribing") return "processing";
  if (state === "copied") return "copied";
  if (typeof state === "string" && state.startsWith("error")) return "error";
  return "recording";
}

const ERROR_TEXTS: Readonly<Record<string, string>> = {
  "error-missing-model": "Model missing",
  "error-microphone": "No mic",
};

// The words of an error pill; null leaves the text as it was.
export function tooltipErrorText(payload: unknown): string | null {
  if (typeof payload !== "string" || !payload.startsWith("error")) return null;
  return Object.hasOwn(ERROR_TEXTS, payload) ? ERROR_TEXTS[payload] : "Error";
}

// The tooltip follows the middle level of the payload.
export function tooltipLevel(payload: unknown): number {
  const levels = Array.isArray(payload) ? payload : [];
  const raw = levels.length > 2 ? levels[2] : levels.length > 0 ? levels[0] : 0;
  const level = Number(raw);
  return Number.isFinite(level) ? Math.max(0, Math.min(1, level)) : 0;
}
