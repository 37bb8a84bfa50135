// Whether a key press is the hotkey, for the wizard's own test: modifier sides are not told
// apart, and the press's key value stands for its key.

const TOKEN_BY_PART: Readonly<Record<string, string>> = Object.freeze({
  control: "ctrl", ctrl: "ctrl", leftctrl: "ctrl", rightctrl: "ctrl", rightcontrol: "ctrl", leftcontrol: "ctrl", commandorcontrol: "ctrl",
  alt: "alt", option: "alt", leftalt: "alt", rightalt: "alt",
  shift: "shift", leftshift: "shift", rightshift: "shift",
  meta: "meta", cmd: "meta", command: "meta", win: "meta", leftwin: "meta", rightwin: "meta", leftcommand: "meta", rightcommand: "meta",
  spacebar: "space", space: "space",
  esc: "escape",
});

export function normalizeKeyToken(part: string): string {
  // The space bar's key value is a blank, which trimming would lose.
  if (part === " ") return "space";
  const lower = part.trim().toLowerCase();
  return TOKEN_BY_PART[lower] ?? lower;
}

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

export function matchesHotkey(press: KeyPress, hotkey: string): boolean {
  const wanted = hotkey
    .split("+")
    .map(normalizeKeyToken)
    .filter((token) => token !== "");
  if (wanted.length === 0) return false;
  const pressed = new Set<string>();
  if (press.ctrlKey) pressed.add("ctrl");
  if (press.altKey) pressed.add("alt");
  if (press.shiftKey) pressed.add("shift");
  if (press.metaKey) pressed.add("meta");
  if (press.key !== "" && press.key.toLowerCase() !== "unidentified") pressed.add(normalizeKeyToken(press.key));
  return new Set(wanted).size === pressed.size && wanted.every((token) => pressed.has(token));
}
