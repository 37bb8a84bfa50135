import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { policyViolations, settle, startHarness, type PageHarness } from "./browser";
import { layoutFaults, type Stacking } from "./layoutFaults";
import { VIEWPORTS, VIEWS, finishEntrance } from "./views";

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

// Tiles whose description stands above their controls, and those that keep one row.
const STACKING: Stacking = {
  '[data-setting="silence-gate"]': "column",
  '[data-setting="add-words"]': "column",
  '[data-setting="import-export"]': "column",
  '[data-setting="model-path"]': "column",
  '[data-setting="open-logs"]': "column",
  '[data-setting="export-diagnostics"]': "column",
  "[data-feature]": "column",
  '[data-setting="microphone"]': "row",
  "[data-history-entry]": "row",
  "[data-choice]": "row",
};

async function faultsAtEveryScroll(p: Page): Promise<string[]> {
  await p.evaluate(() => document.querySelector(".main-content [data-scroll-area-viewport]")?.scrollTo(0, 0));
  await settle(p);
  const faults = await layoutFaults(p, STACKING);
  const scrolled = await p.evaluate(() => {
    const viewport = document.querySelector<HTMLElement>(".main-content [data-scroll-area-viewport]");
    if (!viewport || viewport.scrollHeight <= viewport.clientHeight) return false;
    viewport.scrollTop = viewport.scrollHeight;
    return true;
  });
  if (!scrolled) return faults;
  await settle(p);
  return [...faults, ...(await layoutFaults(p, STACKING)).map((fault) => `scrolled to the end: ${fault}`)];
}

describe("layout of every tab and step", () => {
  it.each(VIEWS.map((view) => [view.name, view] as const))("%s", async (_, view) => {
    page = await view.open(harness, VIEWPORTS.window);
    const faults: string[] = [];
    for (const [size, viewport] of Object.entries(VIEWPORTS)) {
      await page.setViewportSize(viewport);
      await finishEntrance(page);
      faults.push(...(await faultsAtEveryScroll(page)).map((fault) => `${size}: ${fault}`));
    }
    expect([...new Set(faults)]).toEqual([]);
  });
});
