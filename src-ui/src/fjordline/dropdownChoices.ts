// What the drop-down's own open list offers, and how the keys move through it: read from
// the select element, so every caller keeps declaring its options as <option> children.

export interface Choice {
  value: string;
  label: string;
  disabled: boolean;
  selected: boolean;
  // Changes what the list offers rather than the value (an option marked `data-list-switch`).
  switchesList: boolean;
}

export const LIST_SWITCH_ATTRIBUTE = "data-list-switch";

// The element id of a choice in the list of that id.
export const optionId = (listId: string, index: number) => `${listId}-${index}`;

export function choicesOf(select: HTMLSelectElement): Choice[] {
  return [...select.options].map((option) => ({
    value: option.value,
    label: option.text,
    disabled: option.disabled,
    selected: option.selected,
    switchesList: option.hasAttribute(LIST_SWITCH_ATTRIBUTE),
  }));
}

export function sameChoices(a: readonly Choice[], b: readonly Choice[]): boolean {
  return (
    a.length === b.length &&
    a.every((choice, i) => {
      const other = b[i];
      return (
        choice.value === other.value &&
        choice.label === other.label &&
        choice.disabled === other.disabled &&
        choice.selected === other.selected &&
        choice.switchesList === other.switchesList
      );
    })
  );
}

// The next choice that can be taken in that direction; where it was when there is none.
export function stepChoice(choices: readonly Choice[], from: number, step: 1 | -1): number {
  for (let at = from + step; at >= 0 && at < choices.length; at += step) if (!choices[at].disabled) return at;
  return from;
}

// A step of the closed control: the next value in that direction, passing over the list's
// switches too, which only the open list offers.
export function stepValue(choices: readonly Choice[], from: number, step: 1 | -1): number {
  const values = choices.map((choice) => (choice.switchesList ? { ...choice, disabled: true } : choice));
  return stepChoice(values, from, step);
}

export function edgeChoice(choices: readonly Choice[], end: "first" | "last"): number {
  return end === "first" ? stepChoice(choices, -1, 1) : stepChoice(choices, choices.length, -1);
}

// The choice the list opens on: the selected one, unless it cannot be taken.
export function openingChoice(choices: readonly Choice[]): number {
  const selected = choices.findIndex((choice) => choice.selected);
  if (selected >= 0 && !choices[selected].disabled) return selected;
  const first = edgeChoice(choices, "first");
  return first < choices.length ? first : -1;
}

// Type-to-find: the first choice from `from` on whose label starts with what was typed. One
// letter typed again and again steps through the labels with that letter, as native lists do.
export function findByTyping(choices: readonly Choice[], from: number, typed: string): number {
  const text = typed.toLocaleLowerCase();
  if (!text) return from;
  const repeated = [...text].every((letter) => letter === text[0]);
  const wanted = repeated ? text[0] : text;
  const start = repeated ? from + 1 : Math.max(from, 0);
  for (let i = 0; i < choices.length; i++) {
    const at = (start + i) % choices.length;
    const choice = choices[at];
    if (!choice.disabled && choice.label.trimStart().toLocaleLowerCase().startsWith(wanted)) return at;
  }
  return from;
}
