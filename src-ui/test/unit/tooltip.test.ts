import { beforeEach, describe, expect, it } from "vitest";
import { computeBarScales } from "../../src/tooltip/barScales";
import { findTooltipElements, TooltipPill, type FrameScheduler } from "../../src/tooltip/tooltipPill";
import { tooltipErrorText, tooltipLevel, tooltipVisualState } from "../../src/tooltip/tooltipState";

describe("tooltip mappings", () => {
  it.each<[unknown, string, string | null]>([
    ["processing", "processing", null],
    ["transcribing", "processing", null],
    ["copied", "copied", null],
    ["error-missing-model", "error", "Model missing"],
    ["error-microphone", "error", "No mic"],
    ["error", "error", "Error"],
    ["error-disk", "error", "Error"],
    ["recording", "recording", null],
    ["idle", "recording", null],
    ["anything", "recording", null],
    [undefined, "recording", null],
    [null, "recording", null],
    [42, "recording", null],
  ])("%j shows %s with error text %j", (payload, state, text) => {
    expect(tooltipVisualState(payload)).toBe(state);
    expect(tooltipErrorText(payload)).toBe(text);
  });

  it.each<[unknown, number]>([
    [[0.1, 0.2, 0.9, 0.2, 0.1], 0.9],
    [[0.4], 0.4],
    [[0.4, 0.7], 0.4],
    [[], 0],
    ["loud", 0],
    [{ 2: 0.5 }, 0],
    [[0, 0, 3], 1],
    [[0, 0, -1], 0],
    [[0, 0, "0.25"], 0.25],
    [[0, 0, null], 0],
  ])("the level of %j is %s", (payload, level) => {
    expect(tooltipLevel(payload)).toBe(level);
  });
});

class ManualFrames implements FrameScheduler {
  private callbacks = new Map<number, () => void>();
  private next = 1;
  request(callback: () => void) {
    this.callbacks.set(this.next, callback);
    return this.next++;
  }
  cancel(handle: number) {
    this.callbacks.delete(handle);
  }
  get open() {
    return this.callbacks.size;
  }
  run() {
    const due = [...this.callbacks.values()];
    this.callbacks.clear();
    due.forEach((callback) => callback());
  }
}

describe("TooltipPill", () => {
  let frames: ManualFrames;
  let pill: TooltipPill;
  const bars = () => [...document.querySelectorAll<HTMLElement>("#recording-bars .bar")];
  const written = () => bars().map((bar) => bar.style.transform);
  const scaleText = (scales: number[]) => scales.map((s) => `scaleY(${s})`);

  beforeEach(() => {
    document.body.innerHTML = `<div id="shape" class="recording"><div id="recording-bars">${"<div class='bar'></div>".repeat(7)}</div><span id="error-status-text">Model missing</span></div>`;
    frames = new ManualFrames();
    pill = new TooltipPill(findTooltipElements(document), frames);
  });

  it("applies only the newest payload of a frame and counts one update", () => {
    pill.scheduleLevels([0.2]);
    pill.scheduleLevels([0.5]);
    pill.scheduleLevels([0, 0, 0.9]);
    expect(frames.open).toBe(1);
    frames.run();
    expect(pill.updateCounter).toBe(1);
    expect(written()).toEqual(scaleText(computeBarScales(0.9, 0)));
  });

  it("leaves bars that moved less than the threshold", () => {
    pill.scheduleLevels([0.5]);
    frames.run();
    bars().forEach((bar) => (bar.style.transform = "untouched"));
    pill.scheduleLevels([0.5]);
    frames.run();
    const previous = computeBarScales(0.5, 0);
    const next = computeBarScales(0.5, 1);
    expect(written()).toEqual(
      next.map((s, i) => (Math.abs(s - previous[i]) < 0.01 ? "untouched" : `scaleY(${s})`)),
    );
  });

  it("writes the error text before the state class and keeps it after the error", () => {
    const shape = document.getElementById("shape")!;
    const text = document.getElementById("error-status-text")!;
    const seen: string[] = [];
    new MutationObserver((records) => records.forEach((r) => seen.push(r.type))).observe(shape, {
      attributes: true,
      childList: true,
      subtree: true,
      characterData: true,
    });
    pill.onState("error-microphone");
    return Promise.resolve().then(() => {
      expect(seen[0]).toBe("childList");
      expect(shape.className).toBe("error");
      expect(text.textContent).toBe("No mic");
      pill.onState("idle");
      expect(shape.className).toBe("recording");
      expect(text.textContent).toBe("No mic");
    });
  });

  it("ignores levels away from recording and rewrites every bar on return", () => {
    pill.scheduleLevels([0.5]);
    frames.run();
    pill.scheduleLevels([0.7]);
    pill.onState("copied");
    expect(frames.open).toBe(0);
    pill.applyLevels([0.9]);
    expect(pill.updateCounter).toBe(1);
    bars().forEach((bar) => (bar.style.transform = "stale"));
    pill.onState("recording");
    pill.scheduleLevels([0.5]);
    frames.run();
    expect(written()).toEqual(scaleText(computeBarScales(0.5, 1)));
  });

  it("a level of zero keeps the floor and a non-list payload counts as empty", () => {
    pill.scheduleLevels("noise");
    frames.run();
    expect(written()).toEqual(scaleText(new Array(7).fill(0.08)));
  });
});
