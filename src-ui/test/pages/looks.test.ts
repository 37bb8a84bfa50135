import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { finishAnimations, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { openSettings } from "./settingsPage";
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
