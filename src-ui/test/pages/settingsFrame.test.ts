import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, finishAnimations, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { SETTINGS, activeTab, openSettings, selectTab, text } from "./settingsPage";
import { VIEWPORTS, finishEntrance } from "./views";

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

const open = async (options: Parameters<typeof openSettings>[1] = {}) => (page = await openSettings(harness, options));

describe("settings frame: initial load", () => {
  // Each failing command leaves the frame drawn, with that command's fallback shown where the
  // General or Model tab shows it.
  it.each<[string, string | null, string | null]>([
    ["get_settings", null, null],
    ["get_platform", null, null],
    ["get_portable_mode", "[data-setting=check_updates] .name", "Check for updates"],
    ["list_microphones", null, null],
    ["check_permissions", null, null],
    ["get_available_models", null, null],
    ["get_selected_model", null, null],
    ["get_app_version", "[data-current-version]", "Current version: unknown"],
    ["get_available_update", "[data-update-status]", null],
  ])("a failing %s still shows the frame", async (cmd, selector, expected) => {
    await open({ failures: { [cmd]: `${cmd} failed` } });
    expect(await page.locator(".nav-item").allTextContents()).toEqual([
      "General", "Model", "Audio", "History", "Vocabulary", "Advanced", "Diagnostics",
    ]);
    expect(await activeTab(page)).toBe("general");
    expect(await text(page, "[data-tab-content=general] .fjordline-section-header")).toBe("Startup & Behavior");
    if (selector) expect(await text(page, selector)).toBe(expected);
  });

  it("shows only the loading text until the nine answers are in", async () => {
    page = await harness.open("/", { label: "settings", answers: { get_settings: {} }, delays: { get_app_version: 400 } }, { clock: true });
    await until(page, () => window.__fakeBridge__!.callsOf("get_app_version").length === 1);
    expect(await page.evaluate(() => document.body.innerText.trim())).toBe("Loading settings...");
    await page.clock.runFor(400);
    await until(page, () => document.querySelector(".nav-item") !== null);
    const counts = await page.evaluate(() =>
      ["get_settings", "get_platform", "get_portable_mode", "list_microphones", "check_permissions", "get_available_models",
        "get_selected_model", "get_app_version", "get_available_update"].map((c) => window.__fakeBridge__!.callsOf(c).length),
    );
    // The second platform query is the smart drag's own.
    expect(counts).toEqual([1, 2, 1, 1, 1, 1, 1, 1, 1]);
  });

  it.each<[string, string]>([
    ["Small", "Small"],
    ["Turbo", "Turbo"],
    ["nothing known", "Turbo"],
  ])("a selected-model answer of %s selects %s", async (answer, selected) => {
    await open({ answers: { get_selected_model: answer } });
    await selectTab(page, "model");
    expect(await page.evaluate(() => document.querySelector(".fjordline-tile.active")?.getAttribute("data-choice"))).toBe(selected);
  });

  it("marks General while an update is held and drops the mark when it is cleared", async () => {
    await open({ answers: { get_available_update: { current_version: "1.0.15", version: "1.1.0", date: null, body: null } } });
    const mark = () => page.evaluate(() => document.querySelector(".nav-item[data-tab=general] .nav-item-warning")?.getAttribute("aria-label") ?? null);
    expect(await mark()).toBe("Update available: 1.1.0");
    expect(await text(page, "[data-update-status]")).toBe('Update available: 1.0.15 -> 1.1.0. Click "Install now".');
    await emit(page, "update-cleared", null);
    await settle(page);
    expect(await mark()).toBeNull();
    await emit(page, "permissions-changed", ["Accessibility", "Microphone"]);
    await settle(page);
    expect(await mark()).toBe("Accessibility permission missing");
    expect(await page.getAttribute(".nav-item[data-tab=audio] .nav-item-warning", "title")).toBe("Microphone permission missing");
  });
});

describe("settings frame: tabs", () => {
  it.each<[string, string]>([
    ["/?tab=audio", "audio"],
    ["/?tab=nonsense", "general"],
    ["/", "general"],
  ])("%s opens on %s", async (path, tab) => {
    await open({ path });
    expect(await activeTab(page)).toBe(tab);
  });

  const scrollTop = () => page.evaluate(() => document.querySelector(".scrollbar-viewport")!.scrollTop);

  it("navigate-to-tab switches to a known tab with the content scrolled to the top, and ignores others", async () => {
    await open();
    await page.evaluate(() => document.querySelector(".scrollbar-viewport")!.scrollTo(0, 200));
    expect(await scrollTop()).toBeGreaterThan(0);
    await emit(page, "navigate-to-tab", "Model");
    await settle(page);
    expect(await activeTab(page)).toBe("general");
    expect(await scrollTop()).toBeGreaterThan(0);
    await emit(page, "navigate-to-tab", "model");
    await settle(page);
    expect(await activeTab(page)).toBe("model");
    await page.evaluate(() => document.querySelector(".scrollbar-viewport")!.scrollTo(0, 150));
    await emit(page, "navigate-to-tab", "history");
    await settle(page);
    expect(await activeTab(page)).toBe("history");
    expect(await scrollTop()).toBe(0);
    for (const payload of ["settings", null, 3]) await emit(page, "navigate-to-tab", payload);
    await settle(page);
    expect(await activeTab(page)).toBe("history");
  });

  it("reaches the sidebar entries by Tab and selects with Enter and Space", async () => {
    await open();
    await page.focus(".nav-item[data-tab=general]");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Enter");
    await settle(page);
    expect(await activeTab(page)).toBe("model");
    await page.keyboard.press("Tab");
    await page.keyboard.press(" ");
    await settle(page);
    expect(await activeTab(page)).toBe("audio");
  });

  it("minimizes with Minimize and hides with Close", async () => {
    await open();
    await page.click(".window-control-btn[title=Minimize]");
    await page.click(".window-control-btn.close");
    await settle(page);
    const calls = await page.evaluate(() => window.__fakeBridge__!.calls.map((c) => c.cmd).filter((c) => /minimize|hide|close/.test(c)));
    expect(calls).toEqual(["plugin:window|minimize", "plugin:window|hide"]);
  });

  it("keeps the held record when settings-changed brings an equal one, and takes a different one", async () => {
    // A refused paste change stays shown until the record next changes, which makes a
    // replaced record visible.
    await open({ failures: { update_setting: "Failed to update settings: disk full" } });
    const shown = () => page.inputValue("[data-setting=paste_method] select");
    await page.selectOption("[data-setting=paste_method] select", "ctrl_v");
    await settle(page);
    expect(await shown()).toBe("ctrl_v");
    await emit(page, "settings-changed", SETTINGS);
    await settle(page);
    expect(await shown()).toBe("ctrl_v");
    await emit(page, "settings-changed", { ...SETTINGS, recording_mode: "toggle" });
    await settle(page);
    expect(await shown()).toBe("smart");
    expect(await page.getAttribute("[data-choice=toggle]", "aria-checked")).toBe("true");
  });

  it.each<[string, unknown]>([
    ["nothing", null],
    ["a name alone", "Microphone"],
    ["a record", { missing: ["Microphone"] }],
    ["a list of numbers", [1, 2]],
  ])("ignores a permissions-changed payload of %s and logs it", async (_name, payload) => {
    await open();
    const logged: string[] = [];
    page.on("console", (message) => logged.push(message.text()));
    await emit(page, "permissions-changed", payload);
    await settle(page);
    await page.click('.nav-item[data-tab="audio"]');
    await settle(page);
    expect(await page.isVisible('.nav-item[data-tab="audio"].active')).toBe(true);
    expect(await page.$("[data-permission-tile]")).toBeNull();
    expect(await callsOf(page, "list_microphones")).toHaveLength(1);
    expect(logged.some((line) => line.includes("permissions-changed"))).toBe(true);
  });

  it("reads the devices again when the microphone permission is no longer missing", async () => {
    await open();
    await emit(page, "permissions-changed", ["Microphone"]);
    await settle(page);
    expect(await callsOf(page, "list_microphones")).toHaveLength(1);
    await emit(page, "permissions-changed", ["Microphone"]);
    await emit(page, "permissions-changed", []);
    await settle(page);
    expect(await callsOf(page, "list_microphones")).toHaveLength(2);
    expect(await callsOf(page, "check_permissions")).toHaveLength(2);
  });
});

// The red box's place against the part of the tab the window shows.
const boxSeen = (p: Page) =>
  p.evaluate(() => {
    const box = document.querySelector("[data-error-box]")!.getBoundingClientRect();
    const view = document.querySelector(".main-content [data-scroll-area-viewport]")!.getBoundingClientRect();
    return { text: document.querySelector("[data-error-box]")!.textContent, inView: box.top >= view.top && box.bottom <= view.bottom };
  });

const WORDS = Array.from({ length: 1000 }, (_, i) => `word${i}`);
const FIELD = "input[placeholder='Enter a word or phrase']";

describe("settings frame: a refusal told at the foot of its tab", () => {
  it.each<[string, string, Record<string, unknown>, Record<string, string>, (p: Page) => Promise<void>, string]>([
    [
      "a hotkey the save refuses",
      "general",
      { get_settings: SETTINGS },
      { change_binding: "Failed to save settings: Permission denied (os error 13)" },
      async (p) => {
        await p.click("[data-hotkey-display]");
        await until(p, () => document.querySelector("[data-hotkey-display].recording") !== null);
        await p.keyboard.down("ControlLeft");
        await p.keyboard.press("KeyK");
        await p.keyboard.up("ControlLeft");
      },
      "Failed to save settings: Permission denied (os error 13)",
    ],
    [
      "the 1001st vocabulary word",
      "vocabulary",
      { get_settings: { ...SETTINGS, custom_words: WORDS }, add_custom_word: null },
      { add_custom_word: "Custom words cannot exceed 1000 words" },
      async (p) => {
        await p.fill(FIELD, "Thessaloniki");
        await p.press(FIELD, "Enter");
      },
      "Custom words cannot exceed 1000 words",
    ],
  ])("comes into view: %s", async (_, tab, answers, failures, act, shown) => {
    await open({ path: `/?tab=${tab}`, answers, failures });
    await until(page, (key) => document.querySelector(`[data-tab-content="${key}"] .fjordline-tile`) !== null, tab);
    await settle(page);
    await act(page);
    await until(page, () => document.querySelector("[data-error-box]") !== null);
    await settle(page);
    expect(await boxSeen(page)).toEqual({ text: shown, inView: true });
  });
});

describe("settings frame: notifications", () => {
  const cards = () =>
    page.evaluate(() => [...document.querySelectorAll("[data-toasts] [role=alert]")].map((card) => card.querySelector(".font-semibold")!.textContent));
  const notify = async (title: string, level = "info") => {
    await emit(page, "notification", { level, title, message: `${title} message` });
    await settle(page);
  };

  it("drops a repeat while the first is shown and lets each card leave 5000 ms after its own appearance", async () => {
    await open({ clock: true });
    await notify("A");
    await notify("A");
    expect(await cards()).toEqual(["A"]);
    await notify("A", "error");
    expect(await cards()).toEqual(["A", "A"]);
    await page.clock.runFor(3000);
    await notify("B");
    await page.clock.runFor(2000);
    await settle(page);
    await finishAnimations(page);
    const leaving = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>("[data-toasts] [role=alert]")].map((card) => getComputedStyle(card).opacity),
    );
    expect(leaving).toEqual(["0", "0", "1"]);
    await page.clock.runFor(300);
    await settle(page);
    expect(await cards()).toEqual(["B"]);
    await notify("A");
    expect(await cards()).toEqual(["B", "A"]);
    await page.clock.runFor(2700);
    await settle(page);
    await page.clock.runFor(300);
    await settle(page);
    expect(await cards()).toEqual(["A"]);
  });

  it("closes a card with its close button after the fade", async () => {
    await open({ clock: true });
    await notify("A");
    await page.click("[aria-label='Close notification']");
    await page.clock.runFor(299);
    await settle(page);
    expect(await cards()).toEqual(["A"]);
    await page.clock.runFor(1);
    await settle(page);
    expect(await cards()).toEqual([]);
  });

  it.each(Object.entries(VIEWPORTS))("cards stand inside the window's card (%s)", async (_, viewport) => {
    await open();
    await page.setViewportSize(viewport);
    await finishEntrance(page);
    await notify("Model missing");
    await emit(page, "notification", { level: "error", title: "History", message: "The history file was damaged and moved aside. ".repeat(3) });
    await settle(page);
    const outside = await page.evaluate(() => {
      const card = document.querySelector(".window-stack")!.getBoundingClientRect();
      return [...document.querySelectorAll("[data-toasts] [role=alert]")]
        .map((toast) => toast.getBoundingClientRect())
        .filter((box) => box.left < card.left || box.top < card.top || box.right > card.right || box.bottom > card.bottom)
        .map((box) => JSON.stringify({ box, card }));
    });
    expect(outside).toEqual([]);
  });

  it.each<[string, string]>([
    ["success", "oklch(0.278 0.033 256.848)"],
    ["error", "rgb(0, 0, 0)"],
    ["warning", "oklch(0.373 0.034 259.733)"],
    ["info", "oklch(0.551 0.027 264.364)"],
  ])("a %s card has its ground", async (level, ground) => {
    await open();
    await notify("T", level);
    expect(await page.evaluate(() => getComputedStyle(document.querySelector("[data-toasts] [role=alert]")!).backgroundColor)).toBe(ground);
  });
});

describe("settings frame: critical errors", () => {
  const dialog = () => page.evaluate(() => document.querySelector("[role=dialog]")?.textContent ?? null);

  it.each<[string, (p: Page) => Promise<void>]>([
    ["OK", (p) => p.click("text=OK")],
    ["the backdrop", (p) => p.mouse.click(5, 5)],
    ["Escape", (p) => p.keyboard.press("Escape")],
  ])("shows the error with its details and closes by %s", async (_name, close) => {
    await open();
    await emit(page, "critical-error", { title: "Service Startup Error", message: "Velloran failed to start services.\nESC cancellation may not work.", details: "hook refused" });
    await settle(page);
    expect(await page.evaluate(() => document.activeElement?.textContent)).toBe("OK");
    expect(await page.evaluate(() => {
      const d = document.querySelector("[role=dialog]")!;
      return document.getElementById(d.getAttribute("aria-labelledby")!)!.textContent;
    })).toBe("Service Startup Error");
    expect(await page.evaluate(() => document.querySelector<HTMLElement>("[data-critical-message]")!.innerText)).toBe(
      "Velloran failed to start services.\nESC cancellation may not work.",
    );
    await page.click("text=Show Details");
    expect(await dialog()).toContain("hook refused");
    await page.click("text=Hide Details");
    expect(await dialog()).not.toContain("hook refused");
    await close(page);
    await settle(page);
    expect(await dialog()).toBeNull();
  });

  it("has no details toggle without details, and a later error replaces the shown one", async () => {
    await open();
    await emit(page, "critical-error", { title: "Initialization Error", message: "first", details: null });
    await emit(page, "critical-error", { title: "Initialization Error", message: "second", details: "" });
    await settle(page);
    expect(await page.locator("[role=dialog]").count()).toBe(1);
    expect(await dialog()).toContain("second");
    expect(await dialog()).not.toContain("Show Details");
  });
});
