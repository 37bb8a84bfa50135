// The text of a failure that a command, an event or the page itself hands back.
export function errorText(failure: unknown): string {
  if (typeof failure === "string") return failure.trim();
  if (failure instanceof Error) return failure.message.trim();
  if (typeof failure === "object" && failure !== null) {
    const message = (failure as { message?: unknown }).message;
    if (typeof message === "string") return message.trim();
  }
  return String(failure ?? "").trim();
}
