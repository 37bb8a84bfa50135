import { afterEach, describe, expect, it, vi } from "vitest";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { act } from "react";
import { isUiTraceEnabled, traceRecord, useUiInteractionTrace } from "../../src/fjordline";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("isUiTraceEnabled", () => {
  it.each<[unknown, boolean]>([
    [" TRUE ", true],
    ["1", true],
    ["yes", true],
    ["On", true],
    [true, true],
    [false, false],
    ["2", false],
    ["enabled", false],
    ["", false],
    [undefined, false],
    [1, false],
  ])("%j gives %s", (value, expected) => {
    expect(isUiTraceEnabled(value)).toBe(expected);
  });
});

describe("trace records", () => {
  afterEach(() => vi.restoreAllMocks());

  it("carry the button and drag decision for presses and the deltas for wheels", () => {
    document.body.innerHTML = `<button id="b" class="fjordline-btn">x</button>`;
    const target = document.getElementById("b")!;
    const press = new MouseEvent("mousedown", { button: 0 });
    Object.defineProperty(press, "target", { value: target });
    expect(traceRecord(press, "settings-window")).toEqual({
      activeElement: "body",
      classification: "interactive",
      event: "mousedown",
      scope: "settings-window",
      target: "button#b.fjordline-btn",
      button: 0,
      smartDragDecision: "skip-interactive-target",
    });
    const wheel = new WheelEvent("wheel", { deltaX: 3, deltaY: -40 });
    Object.defineProperty(wheel, "target", { value: target });
    const record = traceRecord(wheel, "s");
    expect(record).toMatchObject({ event: "wheel", button: 0, deltaX: 3, deltaY: -40 });
    expect(record).not.toHaveProperty("smartDragDecision");
    const focus = new FocusEvent("focusin");
    expect(traceRecord(focus, "s")).not.toHaveProperty("button");
  });

  function Traced({ scope, enabled }: { scope: string; enabled: boolean }) {
    useUiInteractionTrace(scope, enabled);
    return null;
  }

  it("logs while mounted when on, and nothing once unmounted or when off", () => {
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    const root = createRoot(document.createElement("div"));
    act(() => root.render(createElement(Traced, { scope: "settings-window", enabled: true })));
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    act(() => root.render(createElement(Traced, { scope: "other", enabled: true })));
    act(() => root.unmount());
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    const off = createRoot(document.createElement("div"));
    act(() => off.render(createElement(Traced, { scope: "x", enabled: false })));
    document.body.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    act(() => off.unmount());
    expect(info.mock.calls.map((call) => (typeof call[1] === "object" ? `${call[0]} ${call[1].event}` : call[0]))).toEqual([
      "[ui-trace] enabled (settings-window)",
      "[ui-trace] click",
      "[ui-trace] disabled (settings-window)",
      "[ui-trace] enabled (other)",
      "[ui-trace] disabled (other)",
    ]);
  });
});
