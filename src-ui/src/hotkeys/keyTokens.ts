// Key tokens of the hotkey grammar, taken from the physical key of a keyboard event.

const TOKENS_BY_CODE: Readonly<Record<string, string>> = Object.freeze({
  AltRight: "rightalt",
  MetaRight: "rightwin",
  ControlRight: "rightctrl",
  ShiftRight: "rightshift",
  AltLeft: "alt",
  MetaLeft: "win",
  ControlLeft: "ctrl",
  ShiftLeft: "shift",
  Space: "space",
  Escape: "escape",
  Enter: "return",
  Tab: "tab",
  Backspace: "backspace",
  BracketLeft: "[",
  BracketRight: "]",
  ArrowUp: "up",
  ArrowDown: "down",
  ArrowLeft: "left",
  ArrowRight: "right",
  // The unshifted character: Shift's own character ("shift+:", "shift++") names no key.
  Semicolon: ";",
  Equal: "=",
  Minus: "-",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Backslash: "\\",
  Quote: "'",
  Backquote: "`",
});

export function keyToken(code: string, key: string): string {
  const known = TOKENS_BY_CODE[code];
  if (known) return known;
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1].toLowerCase();
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  return key.toLowerCase();
}

// A modifier family name alone means the right-hand key to the hook; the left-hand key
// recorded alone is sent by its side-specific name so that the left key fires it.
const LEFT_SINGLE_MODIFIERS: Readonly<Record<string, string>> = Object.freeze({
  ctrl: "leftctrl",
  shift: "leftshift",
  alt: "leftalt",
  win: "leftwin",
});

export function bindingFromTokens(tokens: readonly string[]): string {
  if (tokens.length === 1 && LEFT_SINGLE_MODIFIERS[tokens[0]]) return LEFT_SINGLE_MODIFIERS[tokens[0]];
  return tokens.join("+");
}
