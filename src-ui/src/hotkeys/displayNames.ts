export const hotkeyDisplayNames: Readonly<Record<string, string>> = Object.freeze({
  rightoption: "Right Alt",
  rightalt: "Right Alt",
  rightcommand: "Right Win",
  rightwin: "Right Win",
  rightctrl: "Right Ctrl",
  rightshift: "Right Shift",
  leftctrl: "Left Ctrl",
  leftshift: "Left Shift",
  leftalt: "Left Alt",
  leftwin: "Left Win",
  option: "Alt",
  alt: "Alt",
  command: "Win",
  win: "Win",
  ctrl: "Ctrl",
  shift: "Shift",
  space: "Space",
});

export function displayName(part: string): string {
  return hotkeyDisplayNames[part.toLowerCase()] ?? part.charAt(0).toUpperCase() + part.slice(1);
}

export function formatKeyCombination(tokens: readonly string[]): string {
  return tokens.length === 0 ? "Press keys..." : tokens.map(displayName).join("+");
}

export function formatHotkeyForDisplay(hotkey: string): string {
  return hotkey.split("+").map(displayName).join("+");
}
