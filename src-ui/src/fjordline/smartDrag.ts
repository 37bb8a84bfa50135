import { useEffect } from "react";
import { DRAG_REGION_ATTRIBUTE, getCurrentWindow, invoke } from "../bridge";

export const INTERACTIVE_SELECTORS: readonly string[] = Object.freeze([
  "button", "a", "input", "textarea", "select", "option", "label[for]", '[contenteditable="true"]',
  '[role="button"]', '[role="link"]', '[role="menuitem"]', '[role="switch"]', '[role="checkbox"]',
  '[role="radio"]', '[role="slider"]', '[role="tab"]', '[role="combobox"]',
  ".window-control-btn", ".nav-item", ".fjordline-hotkey-display", ".toggle-switch",
  ".fjordline-input", ".fjordline-textarea", ".fjordline-btn", ".fjordline-btn-icon",
  ".fjordline-btn-outline", ".download-btn", ".hotkey-cap", ".fjordline-word-chip", ".dropdown",
  ".slider", ".scrollbar-track", ".scrollbar-thumb", ".no-drag", '[data-no-drag="true"]',
]);

// Joined once: every press tests against it.
const INTERACTIVE_SELECTOR = INTERACTIVE_SELECTORS.join(",");
const DRAG_REGION_SELECTOR = `[${DRAG_REGION_ATTRIBUTE}]`;
// The design system's scroll area marks its viewport with both of these.
export const SCROLL_VIEWPORT_CLASS = "scrollbar-viewport";
export const SCROLL_VIEWPORT_ATTRIBUTE = "data-scroll-area-viewport";

export type SmartDragDecision =
  | "skip-non-left-button"
  | "skip-unresolvable-target"
  | "skip-framework-drag-region"
  | "skip-interactive-target"
  | "start-window-drag";

type Searchable = Element;

function canSearchAncestors(value: unknown): value is Searchable {
  return typeof value === "object" && value !== null && typeof (value as Element).closest === "function";
}

export function resolveElement(target: unknown): Element | null {
  if (canSearchAncestors(target)) return target;
  const parent = (target as { parentElement?: unknown } | null)?.parentElement;
  return canSearchAncestors(parent) ? parent : null;
}

export function isScrollViewport(target: unknown): boolean {
  if (!canSearchAncestors(target)) return false;
  return target.classList?.contains(SCROLL_VIEWPORT_CLASS) || target.hasAttribute?.(SCROLL_VIEWPORT_ATTRIBUTE);
}

export function smartDragDecision(button: number, target: unknown): SmartDragDecision {
  if (button !== 0) return "skip-non-left-button";
  const element = resolveElement(target);
  if (!element) return "skip-unresolvable-target";
  if (element.closest(DRAG_REGION_SELECTOR)) return "skip-framework-drag-region";
  if (isScrollViewport(target) || element.closest(INTERACTIVE_SELECTOR)) return "skip-interactive-target";
  return "start-window-drag";
}

export type TargetClassification = "interactive" | "unknown" | "framework-drag-region" | "content";

export function classifyTarget(target: unknown): TargetClassification {
  if (isScrollViewport(target)) return "interactive";
  const element = resolveElement(target);
  if (!element) return "unknown";
  if (element.closest(DRAG_REGION_SELECTOR)) return "framework-drag-region";
  if (element.closest(INTERACTIVE_SELECTOR)) return "interactive";
  return "content";
}

const SMART_DRAG_PLATFORMS = new Set(["windows", "macos"]);

// Lets the user move a frameless window by pressing anywhere on its background.
export function useSmartWindowDrag(): void {
  useEffect(() => {
    let mounted = true;
    let removeListener: (() => void) | undefined;
    const start = async () => {
      const pageWindow = getCurrentWindow();
      const platform = await invoke<unknown>("get_platform");
      if (!mounted || typeof platform !== "string" || !SMART_DRAG_PLATFORMS.has(platform)) return;
      const onPress = (event: MouseEvent) => {
        if (smartDragDecision(event.button, event.target) !== "start-window-drag") return;
        pageWindow.startDragging().catch((error) => console.debug("[window-drag] startDragging failed", error));
      };
      document.addEventListener("mousedown", onPress);
      removeListener = () => document.removeEventListener("mousedown", onPress);
    };
    start().catch((error) => console.debug("[window-drag] failed to initialize smart dragging", error));
    return () => {
      mounted = false;
      removeListener?.();
    };
  }, []);
}
