export { keyToken, bindingFromTokens } from "./keyTokens";
export { hotkeyDisplayNames, displayName, formatKeyCombination, formatHotkeyForDisplay } from "./displayNames";
export { normalizeKeyToken, matchesHotkey, type KeyPress } from "./matchesHotkey";
export { useKeyCapture } from "./useKeyCapture";
export { useHotkeyRecording, type HotkeyRecordingHandlers } from "./useHotkeyRecording";
