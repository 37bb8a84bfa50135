import { describe, expect, it } from "vitest";
import { barHeight, levelsDiffer, overlayInputVector, smoothLevels } from "../../src/overlay/levels";
import { overlayLook, overlayMessage } from "../../src/overlay/overlayState";

describe("overlay levels", () => {
  it.each<[unknown, number[]]>([
    [[0.1, 0.2, 0.3, 0.4, 0.5], [0.1, 0.2, 0.3, 0.4, 0.5]],
    [[0.3, 0.6, 0.9], [0.3, 0.6, 0.9, 0, 0]],
    [[1, 2, 3, 4, 5, 6, 7].map((v) => v / 10), [0.1, 0.2, 0.3, 0.4, 0.5]],
    [null, [0, 0, 0, 0, 0]],
    [[null, 0.5, undefined, "x", 0.2], [0, 0.5, 0, 0, 0.2]],
  ])("input vector of %j", (payload, expected) => {
    expect(overlayInputVector(payload)).toEqual(expected);
  });

  it("smooths 60 % old, 40 % new", () => {
    const once = smoothLevels([0, 0, 0, 0, 0], [1, 1, 1, 1, 0.5]);
    expect(once).toEqual([0.4, 0.4, 0.4, 0.4, 0.2]);
    expect(smoothLevels(once, [1, 1, 1, 1, 0.5])[0]).toBeCloseTo(0.64, 12);
  });

  it.each<[number, number]>([
    [1, 20],
    [0.5, 12],
    [0.1, 4],
    [0, 4],
  ])("a level of %s draws %s px", (level, px) => {
    expect(barHeight(level)).toBe(px);
  });

  it("redraws only for a change of 0.01 or more", () => {
    expect(levelsDiffer([0.5, 0, 0, 0, 0], [0.509, 0, 0, 0, 0])).toBe(false);
    expect(levelsDiffer([0.5, 0, 0, 0, 0], [0.5, 0, 0, 0, 0.0101])).toBe(true);
  });

  it.each<[string, string, string]>([
    ["recording", "bars", "Recording in progress"],
    ["transcribing", "dots", "Transcribing audio"],
    ["copied", "check", "Copied to clipboard"],
    ["processing", "none", "Transcribing audio"],
    ["toString", "none", "Transcribing audio"],
  ])("state %s shows %s labelled %s", (state, content, label) => {
    expect(overlayLook(state)).toEqual({ content, label });
  });
});

describe("overlay window messages", () => {
  const other = {} as Window;
  const message = (data: unknown, source: unknown = window, origin = window.location.origin) =>
    ({ data, source, origin }) as MessageEvent;

  it.each<[string, MessageEvent, unknown]>([
    ["show with payload", message({ type: "overlay-show", payload: "recording" }), { kind: "show", payload: "recording" }],
    ["show without payload", message({ type: "overlay-show" }), null],
    ["show with empty payload", message({ type: "overlay-show", payload: "" }), null],
    ["hide", message({ type: "overlay-hide" }), { kind: "hide" }],
    ["unknown type", message({ type: "overlay-toggle" }), null],
    ["not an object", message("overlay-hide"), null],
    ["from another window", message({ type: "overlay-hide" }, other), null],
    ["from another origin", message({ type: "overlay-hide" }, window, "http://elsewhere.test"), null],
  ])("%s", (_name, event, expected) => {
    expect(overlayMessage(event, window)).toEqual(expected);
  });
});
