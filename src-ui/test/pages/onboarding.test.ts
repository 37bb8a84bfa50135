import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import type { ScriptedOutcome } from "../fake-bridge";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { MODELS, SETTINGS, binding, text } from "./settingsPage";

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

const PATHS: Record<string, string> = { Small: "/data/models/ggml-small-q5_1.bin", Turbo: "/data/models/ggml-large-v3-turbo-q5_0.bin" };

interface Open {
  settings?: Record<string, unknown>;
  models?: unknown[];
  answers?: Record<string, unknown>;
  failures?: Record<string, string>;
  scripts?: Record<string, ScriptedOutcome[]>;
}

async function openWizard(options: Open = {}): Promise<Page> {
  page = await harness.open(
    "/onboarding.html",
    {
      label: "onboarding",
      answers: {
        get_settings: { ...SETTINGS, onboarding_completed: false, model_path: null, ...options.settings },
        check_permissions: [],
        get_available_models: options.models ?? MODELS,
        get_model_path: PATHS.Small,
        update_setting: null,
        download_model: null,
        suspend_binding: null,
        resume_binding: null,
        change_binding: binding("ctrl+shift+a"),
        "plugin:window|close": null,
        "plugin:window|minimize": null,
        ...options.answers,
      },
      failures: options.failures,
      scripts: options.scripts,
    },
    { viewport: { width: 788, height: 568 } },
  );
  await until(page, () => document.querySelector("[data-step]")?.getAttribute("data-step") === "welcome");
  return page;
}

const buttonLabeled = (label: string) => `button:text-is("${label}")`;

async function goTo(p: Page, target: string): Promise<void> {
  await p.click(buttonLabeled("Start Setup"));
  const order = ["permissions", "model", "language", "hotkey", "complete"];
  for (const key of order) {
    await until(p, (k) => document.querySelector("[data-step]")?.getAttribute("data-step") === k, key);
    if (key === target) break;
    await until(p, () => !document.querySelector<HTMLButtonElement>("button:last-of-type")?.disabled);
    await p.click(buttonLabeled("Continue"));
  }
  await settle(p);
}

const updates = async (p: Page) => (await callsOf(p, "update_setting")).map(({ args }) => args);
const selectedModel = (p: Page) => p.evaluate(() => document.querySelector("[data-model][aria-checked=true]")?.getAttribute("data-model") ?? null);
const continueDisabled = (p: Page) => p.isDisabled(buttonLabeled("Continue"));

describe("onboarding wizard", () => {
  it("marks the current step and shows the word mark", async () => {
    const p = await openWizard();
    expect(await p.evaluate(() => [...document.querySelectorAll("[data-dot]")].map((d) => d.getAttribute("data-dot")))).toEqual([
      "current", "later", "later", "later", "later", "later",
    ]);
    expect(await text(p, "[data-word-mark]")).toBe("Velloran");
    expect(await p.evaluate(() => document.activeElement?.textContent)).toBe("Start Setup");
  });

  it("shows the banner and no step when the settings cannot be read", async () => {
    page = await harness.open("/onboarding.html", { label: "onboarding", failures: { get_settings: "no file" } });
    await until(page, () => document.querySelector("[data-banner]") !== null);
    expect(await text(page, "[data-banner]")).toBe("Failed to load settings");
    expect(await text(page, "[data-step]")).toBe("Loading...");
  });

  it("cannot pass the model step without a downloaded model until a download completes", async () => {
    const notDownloaded = MODELS.map((m) => ({ ...m, downloaded: false }));
    const p = await openWizard({ models: notDownloaded });
    await goTo(p, "model");
    await until(p, () => document.querySelectorAll("[data-model]").length === 2);
    expect(await selectedModel(p)).toBeNull();
    expect(await continueDisabled(p)).toBe(true);
    await p.click("[data-model='Turbo']");
    await settle(p);
    expect(await selectedModel(p)).toBeNull();

    await p.click("[data-model='Small'] >> text=Download");
    await until(p, () => document.querySelector("[data-model='Small'] [data-progress]") !== null);
    // Only one download at a time.
    await p.click("[data-model='Turbo'] >> text=Download");
    await emit(p, "model-download-progress", { model_id: "Small", downloaded: 50, total: 100, percentage: 50 });
    await settle(p);
    expect(await callsOf(p, "download_model")).toEqual([
      { cmd: "download_model", args: { modelId: "Small", url: MODELS[0].url, filename: MODELS[0].filename } },
    ]);
    await p.evaluate((models) => window.__fakeBridge__!.answer("get_available_models", models), [
      { ...MODELS[0], downloaded: true },
      MODELS[1],
    ]);
    await emit(p, "model-download-complete", "Small");
    await until(p, () => document.querySelector("[data-model='Small']")?.getAttribute("aria-checked") === "true");
    expect(await continueDisabled(p)).toBe(false);
    expect(await updates(p)).toContainEqual({ key: "model_path", value: PATHS.Small });
  });

  it.each([
    ["the Turbo file", { model_path: PATHS.Turbo }, "Turbo", []],
    ["no path", { model_path: null }, "Small", [{ key: "model_path", value: PATHS.Small }]],
  ])("selects by %s when both are downloaded", async (_, settings, selected, stored) => {
    const both = MODELS.map((m) => ({ ...m, downloaded: true }));
    const p = await openWizard({ settings, models: both, scripts: { get_model_path: [{ value: PATHS[selected] }] } });
    await goTo(p, "model");
    await until(p, (id) => document.querySelector(`[data-model='${id}']`)?.getAttribute("aria-checked") === "true", selected);
    await settle(p);
    expect(await updates(p)).toEqual(stored);
  });

  it.each([
    ["the command is refused", { scripts: { download_model: [{ failure: "Failed to create models directory: Permission denied" }] } },
      null, "Failed to download Turbo: Failed to create models directory: Permission denied"],
    ["every attempt failed", {}, { model_id: "Turbo", error: "HTTP status 404" }, "Failed to download Turbo: HTTP status 404"],
  ])("tells a failed download when %s, with the ways on", async (_, open, event, reason) => {
    const p = await openWizard({ ...open, answers: { get_model_path: PATHS.Turbo } });
    await goTo(p, "model");
    await until(p, () => document.querySelectorAll("[data-model]").length === 2);
    const retry = `[data-model='Turbo'] ${buttonLabeled("Download")}`;
    await p.focus(retry);
    await p.keyboard.press("Enter");
    if (event) {
      await until(p, () => document.querySelector("[data-model='Turbo'] [data-progress]") !== null);
      await emit(p, "model-download-error", event);
    }
    await until(p, () => document.querySelector("[data-ways-on]")?.textContent?.includes("/data/models/") === true);
    const box = await text(p, "[data-error-box]");
    expect(box).toContain(reason);
    // Where a file placed by hand is looked for, besides the retry and the path in the settings.
    expect(box).toContain(PATHS.Turbo);
    expect(box).toContain("Model Path");
    // The keys go on from the control the user pressed, not from the page's top.
    expect(await p.$eval(retry, (button) => button === document.activeElement)).toBe(true);

    // A file placed by hand answers the next Download at once.
    await p.click(retry);
    await settle(p);
    expect(await p.$("[data-error-box]")).toBeNull();
  });

  // A file the list took for a model may go (a download set a short one aside): the step then
  // selects nothing again, and a completion of a model the list does not hold selects nothing.
  it("lets go of a selected model that the list no longer has downloaded", async () => {
    const p = await openWizard({ models: [MODELS[0], { ...MODELS[1], downloaded: false }] });
    await goTo(p, "model");
    await until(p, () => document.querySelector("[data-model='Small']")?.getAttribute("aria-checked") === "true");
    expect(await continueDisabled(p)).toBe(false);

    const none = MODELS.map((m) => ({ ...m, downloaded: false }));
    await p.evaluate((models) => window.__fakeBridge__!.answer("get_available_models", models), none);
    await p.click("[data-model='Turbo'] >> text=Download");
    await until(p, () => document.querySelector("[data-model='Small'] button") !== null);
    await settle(p);
    expect(await selectedModel(p)).toBeNull();
    expect(await continueDisabled(p)).toBe(true);

    await emit(p, "model-download-error", { model_id: "Turbo", error: "HTTP status 404" });
    await emit(p, "model-download-complete", "Elsewhere");
    await settle(p);
    expect(await selectedModel(p)).toBeNull();
    expect(await continueDisabled(p)).toBe(true);
  });

  it("selects and stores a model whose download completed elsewhere", async () => {
    const p = await openWizard({ models: MODELS.map((m) => ({ ...m, downloaded: false })) });
    await goTo(p, "model");
    await until(p, () => document.querySelectorAll("[data-model]").length === 2);
    await p.evaluate((models) => window.__fakeBridge__!.answer("get_available_models", models), [
      MODELS[0],
      { ...MODELS[1], downloaded: true },
    ]);
    await p.evaluate((path) => window.__fakeBridge__!.answer("get_model_path", path), PATHS.Turbo);
    await emit(p, "model-download-complete", "Turbo");
    await until(p, () => document.querySelector("[data-model='Turbo']")?.getAttribute("aria-checked") === "true");
    expect(await updates(p)).toContainEqual({ key: "model_path", value: PATHS.Turbo });
  });

  it("offers a stored language missing from the short list and switches lists without storing", async () => {
    const p = await openWizard({ settings: { selected_language: "cy" } });
    await goTo(p, "language");
    const options = () => p.evaluate(() => [...document.querySelectorAll("select option")].map((o) => (o as HTMLOptionElement).value));
    const before = await options();
    expect(before.slice(0, 3)).toEqual(["auto", "__show_all_languages__", "cy"]);
    await p.selectOption("select", "__show_all_languages__");
    await settle(p);
    expect((await options())[1]).toBe("__show_fewer_languages__");
    expect(await p.inputValue("select")).toBe("cy");
    expect((await updates(p)).filter(({ key }) => key === "selected_language")).toEqual([]);
  });

  const capture = async (p: Page, keys: { down: string[]; up: string[] }) => {
    await p.click("[data-hotkey-display]");
    await until(p, () => document.querySelector("[data-hotkey-display].recording") !== null);
    for (const key of keys.down) await p.keyboard.down(key);
    for (const key of keys.up) await p.keyboard.up(key);
    await settle(p);
  };

  it.each([
    ["Ctrl, Shift and A", { down: ["Control", "Shift", "KeyA"], up: ["KeyA", "Control", "Shift"] }, "ctrl+shift+a", binding("ctrl+shift+a"), "Ctrl+Shift+A"],
    ["right Ctrl alone", { down: ["ControlRight"], up: ["ControlRight"] }, "rightctrl", binding("rightctrl"), "Right Ctrl"],
    ["left Ctrl alone", { down: ["ControlLeft"], up: ["ControlLeft"] }, "leftctrl", binding("leftctrl"), "Left Ctrl"],
    ["Escape", { down: ["Escape"], up: ["Escape"] }, null, null, "Right Ctrl"],
  ])("captures %s", async (_, keys, sent, answer, shown) => {
    const p = await openWizard({ answers: answer ? { change_binding: answer } : {} });
    await goTo(p, "hotkey");
    await capture(p, keys);
    await until(p, () => document.querySelector("[data-hotkey-display].recording") === null);
    await settle(p);
    expect((await callsOf(p, "change_binding")).map(({ args }) => args.newBinding)).toEqual(sent ? [sent] : []);
    expect((await callsOf(p, "resume_binding")).length).toBe(1);
    expect(await text(p, "[data-hotkey-display]")).toBe(shown);
  });

  it("shows a refused hotkey as a failure and keeps the old one", async () => {
    const refused = { success: false, binding: null, error: "Hotkey is reserved" };
    const p = await openWizard({ answers: { change_binding: refused } });
    await goTo(p, "hotkey");
    await capture(p, { down: ["F9"], up: ["F9"] });
    await until(p, () => document.querySelector("[data-step-error]") !== null);
    expect(await text(p, "[data-step-error]")).toBe("Failed to save hotkey");
    expect(await text(p, "[data-hotkey-display]")).toBe("Right Ctrl");
  });

  it("resumes the hotkey once when the step is left during a capture", async () => {
    const p = await openWizard();
    await goTo(p, "hotkey");
    await p.click("[data-hotkey-display]");
    await until(p, () => document.querySelector("[data-hotkey-display].recording") !== null);
    await p.click(buttonLabeled("Back"));
    await until(p, () => document.querySelector("[data-step]")?.getAttribute("data-step") === "language");
    await settle(p);
    expect((await callsOf(p, "resume_binding")).length).toBe(1);
  });

  it("resumes the hotkey once its suspension has answered when the step is left before", async () => {
    const p = await openWizard();
    await goTo(p, "hotkey");
    await p.evaluate(() => window.__fakeBridge__!.hold("suspend_binding"));
    await p.click("[data-hotkey-display]");
    await p.click(buttonLabeled("Back"));
    await until(p, () => document.querySelector("[data-step]")?.getAttribute("data-step") === "language");
    await settle(p);
    expect((await callsOf(p, "resume_binding")).length).toBe(0);
    await p.evaluate(() => window.__fakeBridge__!.release("suspend_binding"));
    await until(p, () => window.__fakeBridge__!.callsOf("resume_binding").length > 0);
    await settle(p);
    expect((await callsOf(p, "resume_binding")).length).toBe(1);
  });

  it("passes the test on its own key press and on the native events", async () => {
    const p = await openWizard({ settings: { hotkey: "Ctrl+Space" } });
    await goTo(p, "hotkey");
    await p.keyboard.down("Control");
    await p.keyboard.press("Space");
    await p.keyboard.up("Control");
    await until(p, () => document.querySelector("[data-detected]") !== null);
    expect(await text(p, "[data-detected]")).toBe("Detected: Start Recording");
    await emit(p, "hotkey-pressed", "stop");
    await settle(p);
    expect(await text(p, "[data-detected]")).toBe("Detected: Stop Recording");
    // A changed hotkey must be tested again.
    await capture(p, { down: ["Control", "Shift", "KeyA"], up: ["KeyA", "Shift", "Control"] });
    await until(p, () => document.querySelector("[data-detected]") === null);
  });

  it("shows the changed hotkey again after leaving the step and coming back", async () => {
    const p = await openWizard();
    await goTo(p, "hotkey");
    await capture(p, { down: ["Control", "Shift", "KeyA"], up: ["KeyA", "Shift", "Control"] });
    await until(p, () => document.querySelector("[data-hotkey-display]")?.textContent === "Ctrl+Shift+A");
    await p.click(buttonLabeled("Back"));
    await p.click(buttonLabeled("Continue"));
    await until(p, () => document.querySelector("[data-step]")?.getAttribute("data-step") === "hotkey");
    expect(await text(p, "[data-hotkey-display]")).toBe("Ctrl+Shift+A");
    await p.keyboard.down("Control");
    await p.keyboard.down("Shift");
    await p.keyboard.press("KeyA");
    await until(p, () => document.querySelector("[data-detected]") !== null);
  });

  it("keeps window and banner when finishing fails, and closes once it succeeds", async () => {
    const p = await openWizard({ settings: { model_path: PATHS.Small }, scripts: { update_setting: [{ failure: "disk full" }] } });
    await goTo(p, "complete");
    await p.click(buttonLabeled("Finish & Minimize"));
    await until(p, () => document.querySelector("[data-banner]") !== null);
    expect(await text(p, "[data-banner]")).toBe("Failed to complete onboarding");
    expect(await callsOf(p, "plugin:window|close")).toEqual([]);
    await p.click(buttonLabeled("Finish & Minimize"));
    await until(p, () => window.__fakeBridge__!.callsOf("plugin:window|close").length === 1);
    expect((await updates(p)).filter(({ key }) => key === "onboarding_completed")).toEqual([
      { key: "onboarding_completed", value: true },
      { key: "onboarding_completed", value: true },
    ]);
  });

  it("closes from its control without storing anything", async () => {
    const p = await openWizard();
    await p.click("button[title='Close']");
    await until(p, () => window.__fakeBridge__!.callsOf("plugin:window|close").length === 1);
    expect(await updates(p)).toEqual([]);
  });
});
