// A short, stable text for an element in diagnostics: tag, id and the first three classes.
export function describeElement(value: unknown): string {
  if (typeof value !== "object" || value === null) return "none";
  const element = value as { tagName?: unknown; id?: unknown; className?: unknown };
  const tag = typeof element.tagName === "string" ? element.tagName.toLowerCase() : "unknown";
  const id = typeof element.id === "string" && element.id !== "" ? `#${element.id}` : "";
  // A drawing element's className is an animated value, not text: it contributes no classes.
  const classes =
    typeof element.className === "string"
      ? element.className.trim().split(/\s+/).filter(Boolean).slice(0, 3)
      : [];
  return tag + id + classes.map((name) => `.${name}`).join("");
}
