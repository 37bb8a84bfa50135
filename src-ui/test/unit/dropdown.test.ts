import { describe, expect, it } from "vitest";
import { edgeChoice, findByTyping, openingChoice, stepChoice, stepValue, type Choice } from "../../src/fjordline/dropdownChoices";
import { CONTROL_GAP_PX, EDGE_PX, placeList } from "../../src/fjordline/dropdownPlacement";

const choice = (label: string, disabled = false, selected = false, switchesList = false): Choice => ({
  value: label.toLowerCase(),
  label,
  disabled,
  selected,
  switchesList,
});
// German is out of reach; Greek is the stored one.
const LANGUAGES = [choice("Chinese"), choice("German", true), choice("Greek", false, true), choice("Czech"), choice("Croatian")];

// The language list's switch between the short and the whole list stands second.
const SWITCHED = [choice("Auto"), choice("Show all languages", false, false, true), choice("Albanian")];

describe("drop-down choices", () => {
  it.each<[string, () => number, number]>([
    ["a step down skips what cannot be chosen", () => stepChoice(LANGUAGES, 0, 1), 2],
    ["a step up skips it too", () => stepChoice(LANGUAGES, 2, -1), 0],
    ["no step past the end", () => stepChoice(LANGUAGES, 4, 1), 4],
    ["the first", () => edgeChoice(LANGUAGES, "first"), 0],
    ["the last", () => edgeChoice(LANGUAGES, "last"), 4],
    ["opens on the stored one", () => openingChoice(LANGUAGES), 2],
    ["opens on the first when the stored one cannot be chosen", () => openingChoice([choice("A", true, true), choice("B")]), 1],
    ["opens on none when nothing can be chosen", () => openingChoice([choice("A", true)]), -1],
    ["typing finds the start of a label, whatever the case", () => findByTyping(LANGUAGES, 0, "CR"), 4],
    ["typing on from the current one keeps it while it matches", () => findByTyping(LANGUAGES, 3, "cz"), 3],
    ["one letter again moves on, round the end", () => findByTyping(LANGUAGES, 4, "cc"), 0],
    ["one letter passes what cannot be chosen", () => findByTyping(LANGUAGES, 0, "g"), 2],
    ["nothing found stays", () => findByTyping(LANGUAGES, 3, "x"), 3],
    ["a step of the closed control passes over the list's switch", () => stepValue(SWITCHED, 0, 1), 2],
    ["and over it upward", () => stepValue(SWITCHED, 2, -1), 0],
    ["and stays when only the switch is left", () => stepValue(SWITCHED.slice(0, 2), 0, 1), 0],
    ["the open list takes the switch", () => stepChoice(SWITCHED, 0, 1), 1],
  ])("%s", (_, run, expected) => {
    expect(run()).toBe(expected);
  });
});

describe("drop-down placement", () => {
  // The real window's card, 24 px inside the window on every side: its own edges are the ones kept.
  const card = { left: 24, top: 24, right: 764, bottom: 544 };
  const control = (top: number, left = 100, width = 200, height = 30) => ({ left, top, right: left + width, bottom: top + height });

  it.each<[string, ReturnType<typeof control>, { width: number; height: number }, Partial<ReturnType<typeof placeList>>]>([
    ["under the control when it fits", control(100), { width: 200, height: 150 }, { top: 130 + CONTROL_GAP_PX, maxHeight: 150, upward: false }],
    ["above when only there is room", control(450), { width: 200, height: 150 }, { top: 450 - CONTROL_GAP_PX - 150, maxHeight: 150, upward: true }],
    [
      "below, scrolling, when there is more room below",
      control(200),
      { width: 200, height: 1000 },
      { top: 230 + CONTROL_GAP_PX, maxHeight: card.bottom - EDGE_PX - 230 - CONTROL_GAP_PX, upward: false },
    ],
    ["above, scrolling, when there is more room above", control(400), { width: 200, height: 1000 }, { top: card.top + EDGE_PX, upward: true }],
    [
      "one row short of the room below opens upward, as far as the card's foot allows",
      control(480),
      { width: 200, height: 400 },
      { top: 480 - CONTROL_GAP_PX - 400, maxHeight: 400, upward: true },
    ],
    ["over the control when neither side has room", control(40, 100, 200, 480), { width: 200, height: 300 }, { top: 40, maxHeight: 300 }],
    [
      "never wider than the card, moved in from its right edge",
      control(100, 500),
      { width: 2000, height: 100 },
      { left: card.left + EDGE_PX, width: card.right - card.left - 2 * EDGE_PX },
    ],
    ["moved left to stay inside", control(100, 700, 60), { width: 300, height: 100 }, { left: card.right - EDGE_PX - 300, width: 300 }],
  ])("%s", (_, at, list, expected) => {
    const spot = placeList(at, list, card);
    expect(spot).toMatchObject(expected);
    // Always inside the card.
    expect(spot.left).toBeGreaterThanOrEqual(card.left + EDGE_PX);
    expect(spot.left + spot.width).toBeLessThanOrEqual(card.right - EDGE_PX);
    expect(spot.top).toBeGreaterThanOrEqual(card.top + EDGE_PX);
    expect(spot.top + Math.min(list.height, spot.maxHeight)).toBeLessThanOrEqual(card.bottom - EDGE_PX);
  });
});
