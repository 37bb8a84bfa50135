import { describe, expect, it, vi } from "vitest";
import { act, createElement } from "react";
import { createRoot } from "react-dom/client";
import { useSettingsContext } from "../../src/settings/frame/SettingsContext";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

describe("useSettingsContext", () => {
  it("refuses to run outside the provider", () => {
    let thrown: unknown;
    function Reader() {
      try {
        useSettingsContext();
      } catch (error) {
        thrown = error;
      }
      return null;
    }
    const root = createRoot(document.createElement("div"));
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    act(() => root.render(createElement(Reader)));
    act(() => root.unmount());
    expect((thrown as Error).message).toBe("useSettingsContext must be used within SettingsProvider");
  });
});
