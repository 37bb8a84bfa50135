import { describe, expect, it } from "vitest";

import { matchesHotkey, normalizeKeyToken } from "../../src/hotkeys";

const press = (key: string, held: { ctrl?: boolean; alt?: boolean; shift?: boolean; meta?: boolean } = {}) => ({
  key,
  ctrlKey: held.ctrl ?? false,
  altKey: held.alt ?? false,
  shiftKey: held.shift ?? false,
  metaKey: held.meta ?? false,
});

describe("normalizeKeyToken", () => {
  it.each([
    ["RightCtrl", "ctrl"],
    [" CommandOrControl ", "ctrl"],
    ["Option", "alt"],
    ["LeftShift", "shift"],
    ["Win", "meta"],
    ["Spacebar", "space"],
    [" ", "space"],
    ["Esc", "escape"],
    ["F9", "f9"],
  ])("%j gives %j", (part, token) => expect(normalizeKeyToken(part)).toBe(token));
});

describe("matchesHotkey", () => {
  it.each([
    ["RightCtrl", press("Control", { ctrl: true }), true],
    ["LeftCtrl", press("Control", { ctrl: true }), true],
    ["Ctrl+Space", press(" ", { ctrl: true }), true],
    ["Ctrl+Space", press(" ", { ctrl: true, shift: true }), false],
    ["ctrl+shift+a", press("A", { ctrl: true, shift: true }), true],
    ["ctrl+a", press("b", { ctrl: true }), false],
    ["", press("Control", { ctrl: true }), false],
    ["+", press("Control", { ctrl: true }), false],
    ["F9", press("Unidentified"), false],
  ])("%j against %j", (hotkey, event, matched) => expect(matchesHotkey(event, hotkey)).toBe(matched));
});
