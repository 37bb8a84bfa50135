export { keyToken, bindingFromTokens } from "./keyTokens";
export { hotkeyDisplayNames, displayName, formatKeyCombination, formatHotkeyForDisplay } from "./displayNames";
