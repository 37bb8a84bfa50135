import { describe, expect, it } from "vitest";
import { edgeChoice, findByTyping, openingChoice, stepChoice, type Choice } from "../../src/fjordline/dropdownChoices";
import { CONTROL_GAP_PX, WINDOW_EDGE_PX, placeList } from "../../src/fjordline/dropdownPlacement";

const choice = (label: string, disabled = false, selected = false): Choice => ({ value: label.toLowerCase(), label, disabled, selected });
// German is out of reach; Greek is the stored one.
const LANGUAGES = [choice("Chinese"), choice("German", true), choice("Greek", false, true), choice("Czech"), choice("Croatian")];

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
  ])("%s", (_, run, expected) => {
    expect(run()).toBe(expected);
  });
});

describe("drop-down placement", () => {
  const view = { width: 800, height: 600 };
  const control = (top: number, left = 100, width = 200, height = 30) => ({ left, top, right: left + width, bottom: top + height });

  it.each<[string, ReturnType<typeof control>, { width: number; height: number }, Partial<ReturnType<typeof placeList>>]>([
    ["under the control when it fits", control(100), { width: 200, height: 150 }, { top: 130 + CONTROL_GAP_PX, maxHeight: 150, upward: false }],
    ["above when only there is room", control(500), { width: 200, height: 150 }, { top: 500 - CONTROL_GAP_PX - 150, maxHeight: 150, upward: true }],
    [
      "below, scrolling, when there is more room below",
      control(200),
      { width: 200, height: 1000 },
      { top: 230 + CONTROL_GAP_PX, maxHeight: 600 - WINDOW_EDGE_PX - 230 - CONTROL_GAP_PX, upward: false },
    ],
    ["above, scrolling, when there is more room above", control(400), { width: 200, height: 1000 }, { top: WINDOW_EDGE_PX, upward: true }],
    ["over the control when neither side has room", control(20, 100, 200, 560), { width: 200, height: 300 }, { top: 20, maxHeight: 300 }],
    ["never wider than the window, moved in from its right edge", control(100, 500), { width: 2000, height: 100 }, { left: WINDOW_EDGE_PX, width: 800 - 2 * WINDOW_EDGE_PX }],
    ["moved left to stay inside", control(100, 700, 80), { width: 300, height: 100 }, { left: 800 - WINDOW_EDGE_PX - 300, width: 300 }],
  ])("%s", (_, at, list, expected) => {
    const spot = placeList(at, list, view);
    expect(spot).toMatchObject(expected);
    // Always inside the window.
    expect(spot.left).toBeGreaterThanOrEqual(WINDOW_EDGE_PX);
    expect(spot.left + spot.width).toBeLessThanOrEqual(view.width - WINDOW_EDGE_PX);
    expect(spot.top).toBeGreaterThanOrEqual(WINDOW_EDGE_PX);
    expect(spot.top + Math.min(list.height, spot.maxHeight)).toBeLessThanOrEqual(view.height - WINDOW_EDGE_PX);
  });
});
