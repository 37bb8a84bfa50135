import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { VIEWS, WINDOW, finishEntrance } from "./views";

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

const scrollTop = (p: Page) => p.evaluate(() => document.querySelector(".main-content [data-scroll-area-viewport]")!.scrollTop);
const boxOf = async (p: Page, selector: string) => (await p.locator(selector).boundingBox())!;

describe("content scroll bar", () => {
  it("dragging the thumb moves the content with it, and a press on the track pages toward it", async () => {
    page = await VIEWS.find((view) => view.name === "settings-history")!.open(harness, WINDOW);
    await finishEntrance(page);
    await until(page, () => document.querySelector(".scrollbar-thumb") !== null);
    const thumb = await boxOf(page, ".scrollbar-thumb");
    await page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2);
    await page.mouse.down();
    await page.mouse.move(thumb.x + thumb.width / 2, thumb.y + thumb.height / 2 + 10, { steps: 4 });
    await page.mouse.up();
    await settle(page);
    const dragged = await scrollTop(page);
    expect(dragged).toBeGreaterThan(10);
    const track = await boxOf(page, ".scrollbar-track");
    await page.mouse.click(track.x + track.width / 2, track.y + track.height - 24);
    await settle(page);
    expect(await scrollTop(page)).toBeGreaterThan(dragged);
    await page.mouse.click(track.x + track.width / 2, track.y + 2);
    await settle(page);
    expect(await scrollTop(page)).toBeLessThan(dragged);
  });
});
