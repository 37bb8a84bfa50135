import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { MODELS, fake } from "./settingsPage";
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

const CONTROLS = "button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [role=radio], [role=button], [tabindex='0']";

interface Stop {
  name: string;
  // Position in the content, whatever the scroll, and whether it draws a focus indicator.
  top: number;
  bottom: number;
  inContent: boolean;
  ring: boolean;
}

// Runs in the page: what has the focus now.
function focusStop(): Stop | null {
  const el = document.activeElement as HTMLElement | null;
  if (!el || el === document.body) return null;
  // A ring on an invisible element (the switch's own input) shows nothing.
  const drawn = (target: Element) => {
    const style = getComputedStyle(target);
    const box = target.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || style.opacity === "0") return false;
    return (style.outlineStyle !== "none" && parseFloat(style.outlineWidth) > 0) || style.boxShadow !== "none";
  };
  const switchTrack = el.closest(".toggle-switch")?.querySelector(".slider");
  const viewport = el.closest<HTMLElement>("[data-scroll-area-viewport]");
  const box = el.closest(".toggle-switch")?.getBoundingClientRect() ?? el.getBoundingClientRect();
  const scroll = viewport?.scrollTop ?? 0;
  return {
    name: `<${el.tagName.toLowerCase()} class="${el.getAttribute("class") ?? ""}" aria-label="${el.getAttribute("aria-label") ?? ""}"> "${(el.textContent ?? "").trim().slice(0, 30)}"`,
    top: box.top + scroll,
    bottom: box.bottom + scroll,
    inContent: el.closest(".main-content, [data-step]") !== null,
    ring: drawn(el) || (switchTrack ? drawn(switchTrack) : false),
  };
}

describe("keyboard use of every tab and step", () => {
  it.each(VIEWS.map((view) => [view.name, view] as const))("%s: Tab reaches every control in visual order, each with a ring", async (_, view) => {
    page = await view.open(harness, WINDOW);
    await finishEntrance(page);
    // Tab order starts from the top of the page, wherever the opening left the focus.
    await page.evaluate(() => {
      document.body.tabIndex = -1;
      document.body.focus();
      document.body.removeAttribute("tabindex");
    });
    const expected = await page.evaluate((selector) => document.querySelectorAll(selector).length, CONTROLS);
    const stops: Stop[] = [];
    for (let press = 0; press < expected + 5; press++) {
      await page.keyboard.press("Tab");
      await settle(page);
      await page.evaluate(() => document.getAnimations().forEach((a) => a instanceof CSSTransition && a.finish()));
      const stop = await page.evaluate(focusStop);
      await page.evaluate(() => document.activeElement?.setAttribute("data-reached", ""));
      if (!stop || stops.some((seen) => seen.name === stop.name && seen.top === stop.top)) break;
      stops.push(stop);
    }
    const unreached = await page.evaluate(
      (selector) =>
        [...document.querySelectorAll<HTMLElement>(selector)]
          .filter((el) => (el.tabIndex >= 0 || el.matches("[role=radio], [role=button]")) && !el.hasAttribute("data-reached") && (el.getClientRects().length > 0 || el.closest(".toggle-switch")))
          .map((el) => `<${el.tagName.toLowerCase()} class="${el.getAttribute("class") ?? ""}"> "${(el.textContent ?? "").trim().slice(0, 30)}"`),
      CONTROLS,
    );
    expect(unreached).toEqual([]);
    expect(stops.filter((stop) => !stop.ring).map((stop) => stop.name)).toEqual([]);
    const content = stops.filter((stop) => stop.inContent);
    const upward = content.slice(1).filter((stop, i) => stop.bottom < content[i].top - 2).map((stop) => stop.name);
    expect(upward).toEqual([]);
  });

  it("Tab and Shift+Tab stay inside the critical-error dialog; closing gives the focus back", async () => {
    page = await VIEWS.find((v) => v.name === "settings-general")!.open(harness, WINDOW);
    const p = page;
    await p.focus('.nav-item[data-tab="audio"]');
    const error = { title: "Service Startup Error", message: "Velloran failed to start services.", details: "hook refused" };
    await emit(p, "critical-error", error);
    await settle(p);
    const focused = () => p.evaluate(() => (document.querySelector("[role=dialog]")?.contains(document.activeElement) ? document.activeElement!.textContent : "outside"));
    const seen: (string | null)[] = [];
    for (const key of ["Tab", "Tab", "Tab", "Shift+Tab", "Shift+Tab", "Shift+Tab"]) {
      await p.keyboard.press(key);
      seen.push(await focused());
    }
    expect(seen).toEqual(["Show Details", "OK", "Show Details", "OK", "Show Details", "OK"]);
    // A later error replaces the dialog; the focus still goes back to where it was before the first.
    await emit(p, "critical-error", { ...error, message: "again" });
    await settle(p);
    expect(await focused()).toBe("OK");
    await p.keyboard.press("Escape");
    await settle(p);
    expect(await p.evaluate(() => document.activeElement?.getAttribute("data-tab"))).toBe("audio");
  });

  it("a model tile of the onboarding is chosen with the keyboard", async () => {
    page = await VIEWS.find((v) => v.name === "onboarding-model")!.open(harness, WINDOW);
    await fake(page).answer("get_available_models", MODELS.map((model) => ({ ...model, downloaded: true })));
    await emit(page, "model-download-complete", "Turbo");
    await until(page, () => document.querySelector("[data-model=Turbo] button") === null);
    const other = await page.evaluate(() => document.querySelector("[data-model][aria-checked=false]")!.getAttribute("data-model")!);
    await page.focus(`[data-model=${other}]`);
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-model"))).toBe(other);
    await page.keyboard.press("Space");
    await until(page, (id) => document.querySelector(`[data-model=${id}]`)?.getAttribute("aria-checked") === "true", other);
  });
});
