import { useEffect } from "react";
import { describeElement } from "./describeElement";
import { classifyTarget, smartDragDecision } from "./smartDrag";

const TRACE_ON_WORDS = new Set(["1", "true", "yes", "on"]);

export function isUiTraceEnabled(value: unknown = import.meta.env.VITE_UI_TRACE): boolean {
  if (typeof value === "boolean") return value;
  return typeof value === "string" && TRACE_ON_WORDS.has(value.trim().toLowerCase());
}

export interface UiTraceRecord {
  activeElement: string;
  classification: string;
  event: string;
  scope: string;
  target: string;
  button?: number;
  smartDragDecision?: string;
  deltaX?: number;
  deltaY?: number;
}

export function traceRecord(event: Event, scope: string, doc: Document = document): UiTraceRecord {
  const record: UiTraceRecord = {
    activeElement: describeElement(doc.activeElement),
    classification: classifyTarget(event.target),
    event: event.type,
    scope,
    target: describeElement(event.target),
  };
  if (event instanceof MouseEvent) {
    record.button = event.button;
    if (event.type === "mousedown") record.smartDragDecision = smartDragDecision(event.button, event.target);
  }
  if (event instanceof WheelEvent) {
    record.deltaX = event.deltaX;
    record.deltaY = event.deltaY;
  }
  return record;
}

const TRACED = [
  ["mousedown", { capture: true }],
  ["click", { capture: true }],
  ["wheel", { capture: true, passive: true }],
  ["focusin", { capture: true }],
] as const;

// Logs pointer and focus events of the page when the build turns the trace on.
export function useUiInteractionTrace(scope: string, enabled: boolean = isUiTraceEnabled()): void {
  useEffect(() => {
    if (!enabled) return;
    const log = (event: Event) => console.info("[ui-trace]", traceRecord(event, scope));
    for (const [type, options] of TRACED) document.addEventListener(type, log, options);
    console.info(`[ui-trace] enabled (${scope})`);
    return () => {
      for (const [type, options] of TRACED) document.removeEventListener(type, log, options);
      console.info(`[ui-trace] disabled (${scope})`);
    };
  }, [scope, enabled]);
}
