import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { finishAnimations, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { openSettings } from "./settingsPage";
import { brightness } from "./png";
import { VIEWS, WINDOW } from "./views";

let harness: PageHarness;
let page: Page | undefined;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(() => harness?.close());
afterEach(async () => {
  if (!page) return;
  expect(await policyViolations(page)).toEqual([]);
  await page.close();
  page = undefined;
});

const view = (name: string) => VIEWS.find((v) => v.name === name)!;

// The computed value of one property of every element the selector finds.
const styleOf = (p: Page, selector: string, property: string) =>
  p.evaluate(([s, prop]) => [...document.querySelectorAll(s)].map((el) => getComputedStyle(el).getPropertyValue(prop)), [selector, property] as const);

// A colour as the page draws it from a utility class alone, outside every design-system rule.
const utilityColour = (p: Page, className: string) =>
  p.evaluate((name) => {
    const probe = document.createElement("span");
    probe.className = name;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, className);

const WHITE = "rgb(255, 255, 255)";
const DIM = "rgba(255, 255, 255, 0.5)";
const ACCENT = "rgb(249, 115, 22)";

describe("looks the design system gives", () => {
  it("the confirm step of clearing the history is drawn in the accent", async () => {
    page = await view("settings-history").open(harness, WINDOW);
    const button = "[data-clear-history]";
    await finishAnimations(page);
    const before = await styleOf(page, button, "background-color");
    await page.click(button);
    await until(page, () => document.querySelector("[data-clear-history]")?.textContent === "Confirm Clear");
    await page.mouse.move(0, 0);
    await finishAnimations(page);
    expect(await styleOf(page, button, "background-color")).toEqual([ACCENT]);
    expect(await styleOf(page, button, "color")).toEqual([WHITE]);
    expect(before).not.toEqual([ACCENT]);
  });

  it("history entries: white text, dim separators, the ordinary pointer, words kept whole", async () => {
    page = await view("settings-history").open(harness, WINDOW);
    expect(new Set(await styleOf(page, "[data-history-text]", "color"))).toEqual(new Set([WHITE]));
    expect(new Set(await styleOf(page, "[data-history-meta] .separator", "opacity"))).toEqual(new Set(["0.3"]));
    expect(new Set(await styleOf(page, "[data-history-entry]", "cursor"))).toEqual(new Set(["default"]));
    // Only a word longer than a line may be split; "Friday" never is.
    const split = await page.evaluate(() => {
      const broken: string[] = [];
      for (const box of document.querySelectorAll("[data-history-text]")) {
        const node = box.firstChild as Text;
        for (const match of node.data.matchAll(/\S+/g)) {
          if (match[0].length > 24) continue;
          const range = document.createRange();
          range.setStart(node, match.index);
          range.setEnd(node, match.index + match[0].length);
          if (new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size > 1) broken.push(match[0]);
        }
      }
      return broken;
    });
    expect(split).toEqual([]);
  });

  it("every drop-down draws one white down-chevron in the 10 px square 10 px from its right edge", async () => {
    page = await view("settings-general").open(harness, WINDOW);
    await page.mouse.move(0, 0);
    await finishAnimations(page);
    expect(await page.locator("select.dropdown").count()).toBe(2);
    for (const index of [0, 1]) {
      const box = await page.evaluate((at) => {
        const select = document.querySelectorAll("select.dropdown")[at];
        select.scrollIntoView({ block: "center", behavior: "instant" });
        return select.getBoundingClientRect().toJSON() as DOMRect;
      }, index);
      await settle(page);
      // The square with one pixel of room on each side.
      const clip = { x: Math.round(box.right - 21), y: Math.round(box.top + box.height / 2 - 6), width: 12, height: 12 };
      const shot = brightness(await page.screenshot({ clip }));
      const ground = shot.at(0, 0);
      const lit = new Set<string>();
      for (let y = 0; y < clip.height; y++) for (let x = 0; x < clip.width; x++) if (shot.at(x, y) - ground > 40) lit.add(`${x},${y}`);
      const points = [...lit].map((key) => key.split(",").map(Number));
      expect(points.length).toBeGreaterThan(0);
      // One stroke: every lit pixel joins the others.
      const reached = new Set([[...lit][0]]);
      for (const key of reached) {
        const [x, y] = key.split(",").map(Number);
        for (const [dx, dy] of [[-1, -1], [0, -1], [1, -1], [-1, 0], [1, 0], [-1, 1], [0, 1], [1, 1]]) if (lit.has(`${x + dx},${y + dy}`)) reached.add(`${x + dx},${y + dy}`);
      }
      expect(reached.size).toBe(lit.size);
      // A V pointing down, wider than high and inside the square: its lowest pixels in the middle.
      const xs = points.map(([x]) => x);
      const ys = points.map(([, y]) => y);
      const [left, right, top, bottom] = [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
      expect([left >= 1, right <= 10, right - left >= 4, bottom - top >= 2, right - left > bottom - top]).toEqual([true, true, true, true, true]);
      const lowest = points.filter(([, y]) => y === bottom).map(([x]) => x);
      expect(lowest.every((x) => Math.abs(x - (left + right) / 2) <= 1)).toBe(true);
      expect([points.some(([x, y]) => x === left && y <= top + 1), points.some(([x, y]) => x === right && y <= top + 1)]).toEqual([true, true]);
    }
  });

  it("the number field draws none of the engine's spin buttons", async () => {
    page = await view("settings-advanced").open(harness, WINDOW);
    expect(await styleOf(page, 'input[type="number"]', "appearance")).toEqual(["textfield"]);
  });

  it("a failed history load is told in red", async () => {
    page = await openSettings(harness, { path: "/?tab=history", failures: { get_history: "disk gone" } });
    await until(page, () => document.querySelector("[data-history-error]") !== null);
    expect(await styleOf(page, "[data-history-error]", "color")).toEqual([await utilityColour(page, "text-red-400")]);
  });

  it("silence-gate labels are small and dim; display-only tiles keep the ordinary pointer", async () => {
    page = await view("settings-audio").open(harness, WINDOW);
    expect(await styleOf(page, ".silence-gate-row > span", "font-size")).toEqual(["11px", "11px"]);
    expect(await styleOf(page, ".silence-gate-row > span", "color")).toEqual([DIM, DIM]);
    for (const tile of ['[data-setting="microphone"]', '[data-setting="mute"]', '[data-setting="silence-gate"]']) {
      expect(await styleOf(page, tile, "cursor"), tile).toEqual(["default"]);
    }
  });

  it("diagnostics tiles keep the ordinary pointer; a model choice shows the hand", async () => {
    page = await view("settings-diagnostics").open(harness, WINDOW);
    expect(await styleOf(page, '[data-setting="open-logs"], [data-setting="export-diagnostics"]', "cursor")).toEqual(["default", "default"]);
    await page.click('.nav-item[data-tab="model"]');
    await settle(page);
    expect(new Set(await styleOf(page, "[data-choice]", "cursor"))).toEqual(new Set(["pointer"]));
  });
});
