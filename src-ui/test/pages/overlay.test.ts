import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { FakeBridgeOptions } from "../fake-bridge";
import { callsOf, emit, finishAnimations, policyViolations, recordTransitions, settle, startHarness, until, type PageHarness } from "./browser";

let harness: PageHarness;
let page: Page;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(() => harness?.close());
afterEach(async () => {
  expect(await policyViolations(page)).toEqual([]);
  await page.close();
});

async function openOverlay(bridge: Partial<FakeBridgeOptions> = {}): Promise<Page> {
  page = await harness.open("/overlay.html", { label: "overlay", answers: { hide_overlay: null }, ...bridge }, {
    clock: true,
    viewport: { width: 80, height: 36 },
  });
  await until(page, () => document.querySelector(".recording-overlay") !== null);
  return page;
}

async function listening(p: Page): Promise<void> {
  await until(p, () => window.__fakeBridge__!.listenerCount("mic-level") === 1);
}

const pill = (p: Page) =>
  p.evaluate(() => {
    const element = document.querySelector<HTMLElement>(".recording-overlay")!;
    return {
      visible: element.classList.contains("fade-in"),
      label: element.getAttribute("aria-label"),
      opacity: getComputedStyle(element).opacity,
      content: element.querySelector(".overlay-middle")!.innerHTML,
    };
  });

const barHeights = (p: Page) =>
  p.evaluate(() => [...document.querySelectorAll<HTMLElement>(".bars-container .bar")].map((bar) => bar.style.height));

async function show(p: Page, state: string): Promise<void> {
  await emit(p, "show-overlay", state);
  await until(p, (label) => document.querySelector(".recording-overlay.fade-in")?.getAttribute("aria-label") === label, {
    recording: "Recording in progress",
    transcribing: "Transcribing audio",
    copied: "Copied to clipboard",
  }[state] ?? "Transcribing audio");
  await settle(p);
}

async function hide(p: Page): Promise<void> {
  await emit(p, "hide-overlay", null);
  await until(p, () => document.querySelector(".recording-overlay.fade-in") === null);
  await settle(p);
}

// Sends the same levels often enough for the smoothing to settle, one display frame each.
async function steadyLevels(p: Page, levels: number[]): Promise<void> {
  for (let i = 0; i < 40; i++) {
    await emit(p, "mic-level", levels);
    await p.clock.runFor(17);
  }
  await settle(p);
}

describe("overlay page", () => {
  it("fades the pill in on show and out on hide over 0.3 s", async () => {
    const p = await openOverlay();
    await listening(p);
    expect(await pill(p)).toMatchObject({ visible: false, opacity: "0" });
    const fades = await recordTransitions(p, ".recording-overlay");
    await show(p, "recording");
    expect(await fades()).toEqual([["opacity", 300, "ease-out"]]);
    await finishAnimations(p);
    expect(await pill(p)).toMatchObject({ visible: true, opacity: "1", label: "Recording in progress" });
    await hide(p);
    await finishAnimations(p);
    expect(await pill(p)).toMatchObject({ visible: false, opacity: "0" });
  });

  // The smoothing stops redrawing within 0.01 of the level, 0.24 px of a 24 px bar.
  it.each<[number, number]>([
    [1, 20],
    [0.5, 12],
    [0.1, 4],
  ])("a steady level of %s draws bars of %s px", async (level, height) => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "recording");
    await steadyLevels(p, [level, level, level, level, level]);
    for (const drawn of await barHeights(p)) expect(Math.abs(parseFloat(drawn) - height)).toBeLessThanOrEqual(0.24);
  });

  it("shows at most one level change per display frame, the newest", async () => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "recording");
    for (let i = 0; i < 5; i++) await emit(p, "mic-level", [0.5, 0.5, 0.5, 0.5, 0.5]);
    await settle(p);
    expect(await barHeights(p)).toEqual(new Array(5).fill("4px"));
    await p.clock.runFor(17);
    // Five smoothing steps towards 0.5, drawn once: 0.5 × (1 - 0.6^5) of the full 24 px.
    await until(p, () => document.querySelector<HTMLElement>(".bar")!.style.height !== "4px");
    for (const drawn of await barHeights(p)) expect(parseFloat(drawn)).toBeCloseTo(12 * (1 - 0.6 ** 5), 3);
  });

  it("takes levels while hidden, so the next show starts from them", async () => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "transcribing");
    await hide(p);
    await steadyLevels(p, [1, 1, 1, 1, 1]);
    await show(p, "recording");
    expect(await barHeights(p)).toEqual(new Array(5).fill("20px"));
  });

  it("asks once to hide 2000 ms after copied", async () => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "copied");
    await show(p, "copied");
    await hide(p);
    await p.clock.runFor(1999);
    await settle(p);
    expect(await callsOf(p, "hide_overlay")).toEqual([]);
    await p.clock.runFor(1);
    await settle(p);
    expect(await callsOf(p, "hide_overlay")).toEqual([{ cmd: "hide_overlay", args: {} }]);
    await p.clock.runFor(5000);
    expect(await callsOf(p, "hide_overlay")).toHaveLength(1);
  });

  it("does not hide when recording comes before the 2000 ms are up", async () => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "copied");
    await p.clock.runFor(1500);
    await show(p, "recording");
    await p.clock.runFor(3000);
    await settle(p);
    expect(await callsOf(p, "hide_overlay")).toEqual([]);
  });

  it("a failing hide request changes nothing on the page", async () => {
    const p = await openOverlay({ failures: { hide_overlay: "Overlay window not found" } });
    await listening(p);
    await show(p, "copied");
    await p.clock.runFor(2000);
    await settle(p);
    expect(await callsOf(p, "hide_overlay")).toHaveLength(1);
    expect(await pill(p)).toMatchObject({ visible: true, label: "Copied to clipboard" });
  });

  it.each<[string, string, string]>([
    ["transcribing", "Transcribing audio", "..."],
    ["copied", "Copied to clipboard", "M20 6L9 17L4 12"],
    ["processing", "Transcribing audio", ""],
  ])("shows %s labelled %s", async (state, label, content) => {
    const p = await openOverlay();
    await listening(p);
    await show(p, state);
    const shown = await pill(p);
    expect(shown.label).toBe(label);
    if (content === "") expect(shown.content).toBe("");
    else expect(shown.content).toContain(content);
  });

  it.each<[string, unknown, boolean]>([
    ["show with payload", { type: "overlay-show", payload: "recording" }, true],
    ["show without payload", { type: "overlay-show" }, false],
    ["another type", { type: "show-overlay", payload: "recording" }, false],
  ])("a window message, %s", async (_name, data, shows) => {
    const p = await openOverlay();
    await listening(p);
    await p.evaluate((message) => window.postMessage(message, window.location.origin), data);
    await settle(p);
    expect((await pill(p)).visible).toBe(shows);
  });

  it("a hide message hides the pill even while the events work", async () => {
    const p = await openOverlay();
    await listening(p);
    await show(p, "recording");
    await p.evaluate(() => window.postMessage({ type: "overlay-hide" }, window.location.origin));
    await until(p, () => document.querySelector(".recording-overlay.fade-in") === null);
  });

  it("ignores messages that another window posts", async () => {
    const p = await openOverlay();
    await listening(p);
    await p.evaluate(() => {
      const frame = document.createElement("iframe");
      document.body.append(frame);
    });
    const child = p.frames().find((frame) => frame !== p.mainFrame())!;
    await child.evaluate(() => window.parent.postMessage({ type: "overlay-show", payload: "recording" }, "*"));
    await settle(p);
    expect((await pill(p)).visible).toBe(false);
  });

  it("keeps working on window messages when the events cannot be registered", async () => {
    const p = await openOverlay({ listenFailures: { "hide-overlay": "Command plugin:event|listen not allowed" } });
    await until(p, () => window.__fakeBridge__!.callsOf("plugin:event|listen").length === 2);
    await settle(p);
    expect(await p.evaluate(() => window.__fakeBridge__!.listenerCount("mic-level"))).toBe(0);
    await p.evaluate(() => window.postMessage({ type: "overlay-show", payload: "transcribing" }, window.location.origin));
    await until(p, () => document.querySelector(".recording-overlay.fade-in") !== null);
  });
});
