import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { FakeBridgeOptions } from "../fake-bridge";
import { callsOf, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";

let harness: PageHarness;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(() => harness?.close());

const DRAG = "plugin:window|start_dragging";

async function openSettings(bridge: Partial<FakeBridgeOptions>): Promise<Page> {
  const page = await harness.open("/", { label: "settings", answers: { [DRAG]: null }, ...bridge }, {
    viewport: { width: 788, height: 568 },
  });
  // The first query is the frame's initial load, the second the smart drag's own.
  await until(page, () => window.__fakeBridge__!.callsOf("get_platform").length === 2);
  await settle(page);
  return page;
}

// The sidebar below its entries: plain background, no control and no drag strip.
async function press(page: Page, button: "left" | "right" | "middle", y = 430): Promise<void> {
  await page.mouse.move(100, y);
  await page.mouse.down({ button });
  await page.mouse.up({ button });
  await settle(page);
}

describe("smart window drag on the settings page", () => {
  it.each<[string, Partial<FakeBridgeOptions>, "left" | "right" | "middle", number]>([
    ["left press on windows", {}, "left", 1],
    ["left press on macos", { answers: { get_platform: "macos" } }, "left", 1],
    ["right press", {}, "right", 0],
    ["middle press", {}, "middle", 0],
    ["platform linux", { answers: { get_platform: "linux" } }, "left", 0],
    ["platform failing", { failures: { get_platform: "Command get_platform not found" } }, "left", 0],
  ])("%s drags %s time(s)", async (_name, bridge, button, drags) => {
    const page = await openSettings(bridge);
    await press(page, button);
    expect(await callsOf(page, DRAG)).toHaveLength(drags);
    expect(await policyViolations(page)).toEqual([]);
    await page.close();
  });

  it("a press on the framework's drag strip drags once, through the strip only", async () => {
    const page = await openSettings({});
    const strip = await page.evaluate(() => {
      const box = document.querySelector("[data-drag-region]")!.getBoundingClientRect();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    });
    await press(page, "left", strip.y);
    expect(await callsOf(page, DRAG)).toHaveLength(1);
    await page.close();
  });

  it("a refused drag is only logged and the next press tries again", async () => {
    const page = await openSettings({ failures: { [DRAG]: "Command plugin:window|start_dragging not allowed on window settings" } });
    await press(page, "left");
    await press(page, "left");
    expect(await callsOf(page, DRAG)).toHaveLength(2);
    await page.close();
  });
});
