import "./layered.css";

export {
  LANGUAGE_NAMES,
  SHORT_LANGUAGE_CODES,
  SHORT_LANGUAGE_OPTIONS,
  ALL_LANGUAGE_OPTIONS,
  AUTO_LANGUAGE,
  type LanguageOption,
} from "./languages";
export {
  INTERACTIVE_SELECTORS,
  smartDragDecision,
  classifyTarget,
  useSmartWindowDrag,
  SCROLL_VIEWPORT_CLASS,
  SCROLL_VIEWPORT_ATTRIBUTE,
  type SmartDragDecision,
} from "./smartDrag";
export { describeElement } from "./describeElement";
export { useUiInteractionTrace, isUiTraceEnabled, traceRecord } from "./uiTrace";
export { onActivateKey } from "./activateKeys";
