import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { computeBarScales } from "../../src/tooltip/barScales";
import { emit, finishAnimations, policyViolations, recordTransitions, settle, startHarness, until, type PageHarness } from "./browser";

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

async function openTooltip(): Promise<Page> {
  page = await harness.open("/tooltip.html", { label: "tooltip" }, { clock: true, viewport: { width: 116, height: 40 } });
  await until(page, () => window.__fakeBridge__!.listenerCount("mic-level") === 1);
  return page;
}

const look = (p: Page) =>
  p.evaluate(() => {
    const shape = document.getElementById("shape")!;
    return {
      state: shape.className,
      width: shape.getBoundingClientRect().width,
      text: document.getElementById("error-status-text")!.textContent,
    };
  });

const barTransforms = (p: Page) =>
  p.evaluate(() => [...document.querySelectorAll<HTMLElement>("#recording-bars .bar")].map((bar) => bar.style.transform));

// The style keeps six significant digits of each written scale.
async function expectBars(p: Page, scales: number[]): Promise<void> {
  const written = await barTransforms(p);
  expect(written.every((transform) => /^scaleY\([\d.]+\)$/.test(transform))).toBe(true);
  written.forEach((transform, i) => expect(parseFloat(transform.slice(7))).toBeCloseTo(scales[i], 5));
}

async function state(p: Page, payload: string): Promise<void> {
  await emit(p, "tooltip-state", payload);
  await finishAnimations(p);
}

describe("tooltip page", () => {
  it("starts as the recording pill with the missing-model text before any event", async () => {
    const p = await openTooltip();
    expect(await look(p)).toEqual({ state: "recording", width: 80, text: "Model missing" });
  });

  it.each<[string, string, number, string]>([
    ["error-missing-model", "error", 108, "Model missing"],
    ["error-microphone", "error", 108, "No mic"],
    ["error-disk-full", "error", 108, "Error"],
    ["transcribing", "processing", 36, "Model missing"],
    ["processing", "processing", 36, "Model missing"],
    ["copied", "copied", 36, "Model missing"],
  ])("%s gives the %s pill, %s px wide, reading %s", async (payload, shown, width, text) => {
    const p = await openTooltip();
    await state(p, payload);
    expect(await look(p)).toEqual({ state: shown, width, text });
  });

  it("widens over 200 ms and keeps the last error's words after returning to recording", async () => {
    const p = await openTooltip();
    const transitions = await recordTransitions(p, "#shape");
    await emit(p, "tooltip-state", "error-microphone");
    expect(await transitions()).toContainEqual(["width", 200, "ease"]);
    await state(p, "idle");
    expect(await look(p)).toEqual({ state: "recording", width: 80, text: "No mic" });
  });

  it("applies only the last level payload of a frame, advancing the motion by one", async () => {
    const p = await openTooltip();
    for (const levels of [[0.2], [0.4, 0.4, 0.6], [0.1, 0.2, 0.9, 0.2, 0.1]]) await emit(p, "mic-level", levels);
    await p.clock.runFor(17);
    await expectBars(p, computeBarScales(0.9, 0));
    await emit(p, "mic-level", [0, 0, 1]);
    await emit(p, "mic-level", [0, 0, 0.9]);
    await p.clock.runFor(17);
    const before = computeBarScales(0.9, 0);
    const after = computeBarScales(0.9, 1);
    await expectBars(p, after.map((scale, i) => (Math.abs(scale - before[i]) < 0.01 ? before[i] : scale)));
  });

  it("ignores levels away from recording and rewrites every bar on return", async () => {
    const p = await openTooltip();
    await emit(p, "mic-level", [0.5]);
    await p.clock.runFor(17);
    await state(p, "error-microphone");
    await emit(p, "mic-level", [1]);
    await p.clock.runFor(17);
    await p.evaluate(() =>
      document.querySelectorAll<HTMLElement>("#recording-bars .bar").forEach((bar) => (bar.style.transform = "none")),
    );
    await state(p, "recording");
    await emit(p, "mic-level", [0.5]);
    await p.clock.runFor(17);
    // One update was applied before the error: the counter stands at 1, not 2.
    await expectBars(p, computeBarScales(0.5, 1));
  });

  it("draws processing bars that pulse and a check mark for copied", async () => {
    const p = await openTooltip();
    await emit(p, "tooltip-state", "processing");
    await settle(p);
    const animations = await p.evaluate(() =>
      [...document.querySelectorAll("#processing-bars .bar")].map((bar) => {
        const [animation] = bar.getAnimations() as CSSAnimation[];
        return [animation.animationName, animation.effect!.getTiming().duration, animation.effect!.getTiming().delay];
      }),
    );
    expect(animations).toEqual([
      ["transcribing", 900, -240],
      ["transcribing", 900, -120],
      ["transcribing", 900, 0],
    ]);
    await state(p, "copied");
    const check = await p.evaluate(() => document.getElementById("check")!.getBoundingClientRect().width);
    expect(check).toBe(16);
  });
});
