import { describe, expect, it } from "vitest";
import { bindingFromTokens, formatHotkeyForDisplay, formatKeyCombination, keyToken } from "../../src/hotkeys";

// What one recording sends and shows, from the keys pressed (code, key value) in order.
function record(keys: Array<[code: string, key: string]>): { sent: string; shown: string } {
  const tokens = [...new Set(keys.map(([code, key]) => keyToken(code, key)))];
  const sent = bindingFromTokens(tokens);
  return { sent, shown: formatHotkeyForDisplay(sent) };
}

describe("hotkey recording", () => {
  it.each<[string, Array<[string, string]>, string, string]>([
    ["right Ctrl alone", [["ControlRight", "Control"]], "rightctrl", "Right Ctrl"],
    ["right Alt alone", [["AltRight", "AltGraph"]], "rightalt", "Right Alt"],
    ["right Win alone", [["MetaRight", "Meta"]], "rightwin", "Right Win"],
    ["right Shift alone", [["ShiftRight", "Shift"]], "rightshift", "Right Shift"],
    ["left Ctrl alone keeps its side", [["ControlLeft", "Control"]], "leftctrl", "Left Ctrl"],
    ["left Shift alone keeps its side", [["ShiftLeft", "Shift"]], "leftshift", "Left Shift"],
    ["left Alt alone keeps its side", [["AltLeft", "Alt"]], "leftalt", "Left Alt"],
    ["left Win alone keeps its side", [["MetaLeft", "Meta"]], "leftwin", "Left Win"],
    ["Ctrl, Shift, A", [["ControlLeft", "Control"], ["ShiftLeft", "Shift"], ["KeyA", "A"]], "ctrl+shift+a", "Ctrl+Shift+A"],
    ["left Ctrl with a key stays a flag", [["ControlLeft", "Control"], ["KeyK", "k"]], "ctrl+k", "Ctrl+K"],
    ["Shift and Semicolon", [["ShiftLeft", "Shift"], ["Semicolon", ":"]], "shift+;", "Shift+;"],
    ["Shift and Equal", [["ShiftLeft", "Shift"], ["Equal", "+"]], "shift+=", "Shift+="],
    ["Shift and Digit1", [["ShiftLeft", "Shift"], ["Digit1", "!"]], "shift+1", "Shift+1"],
    ["Ctrl and Space", [["ControlLeft", "Control"], ["Space", " "]], "ctrl+space", "Ctrl+Space"],
    ["Alt and F5", [["AltLeft", "Alt"], ["F5", "F5"]], "alt+f5", "Alt+F5"],
    ["Ctrl and BracketLeft", [["ControlLeft", "Control"], ["BracketLeft", "{"]], "ctrl+[", "Ctrl+["],
  ])("%s", (_name, keys, sent, shown) => {
    expect(record(keys)).toEqual({ sent, shown });
  });

  it.each<[string, string, string]>([
    ["Minus", "_", "-"],
    ["Comma", "<", ","],
    ["Period", ">", "."],
    ["Slash", "?", "/"],
    ["Backslash", "|", "\\"],
    ["Quote", '"', "'"],
    ["Backquote", "~", "`"],
    ["Enter", "Enter", "return"],
    ["ArrowUp", "ArrowUp", "up"],
    ["Tab", "Tab", "tab"],
    ["Backspace", "Backspace", "backspace"],
  ])("%s gives %s's unshifted token", (code, key, token) => {
    expect(keyToken(code, key)).toBe(token);
  });
});

describe("hotkey display", () => {
  it.each<[string, string]>([
    ["RightCtrl", "Right Ctrl"],
    ["rightctrl", "Right Ctrl"],
    ["ctrl+shift+a", "Ctrl+Shift+A"],
    ["RightOption", "Right Alt"],
    ["command+space", "Win+Space"],
    ["LeftAlt", "Left Alt"],
    ["F9", "F9"],
    ["alt+f5", "Alt+F5"],
  ])("%s shows as %s", (stored, shown) => {
    expect(formatHotkeyForDisplay(stored)).toBe(shown);
  });

  it.each<[string[], string]>([
    [[], "Press keys..."],
    [["ctrl"], "Ctrl"],
    [["ctrl", "shift", "a"], "Ctrl+Shift+A"],
  ])("recorded %j shows as %s", (tokens, shown) => {
    expect(formatKeyCombination(tokens)).toBe(shown);
  });
});
