import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { MODELS, SETTINGS, fake, openSettings, text } from "./settingsPage";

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

const MIB = 1024 * 1024;
const open = async (options: Parameters<typeof openSettings>[1] = {}) =>
  (page = await openSettings(harness, { path: "/?tab=model", ...options }));
const turbo = (selector: string) => text(page, `[data-choice=Turbo] ${selector}`);
const errorBox = () => text(page, "[data-tab-content=model] [data-error-box]");

describe("model tab", () => {
  it("follows a download from the button to Downloaded", async () => {
    await open();
    expect(await text(page, "[data-choice=Small] .status")).toBe("Downloaded");
    await page.click("[data-choice=Turbo] .download-btn");
    await settle(page);
    expect((await callsOf(page, "download_model")).map((c) => c.args)).toEqual([
      { modelId: "Turbo", url: "https://models.test/turbo.bin", filename: "ggml-large-v3-turbo-q5_0.bin" },
    ]);
    expect([await turbo("[data-percentage]"), await turbo("[data-size]")]).toEqual(["0%", "574 MB"]);
    await emit(page, "model-download-progress", { model_id: "Turbo", downloaded: 301 * MIB, total: 602 * MIB, percentage: 0 });
    await settle(page);
    expect([await turbo("[data-percentage]"), await turbo("[data-size]")]).toEqual(["50%", "602 MB"]);
    // The click on the button does not reach the tile.
    expect(await callsOf(page, "set_selected_model")).toHaveLength(0);
    await fake(page).answer("get_available_models", [MODELS[0], { ...MODELS[1], downloaded: true }]);
    await emit(page, "model-download-complete", "Turbo");
    await until(page, () => document.querySelector("[data-choice=Turbo] .status")?.textContent === "Downloaded");
    // Both the tab and the frame read the list again.
    expect(await callsOf(page, "get_available_models")).toHaveLength(3);
  });

  it("says when the model list cannot be read, and reads it again through Retry Loading", async () => {
    await open({ scripts: { get_available_models: [{ failure: "catalogue unreadable" }, { failure: "still unreadable" }] } });
    expect(await text(page, "[data-models-error]")).toBe("Failed to load the model list: catalogue unreadable");
    await page.click('button:text-is("Retry Loading")');
    await until(page, () => document.querySelector("[data-models-error]")?.textContent?.includes("still unreadable") === true);
    await page.click('button:text-is("Retry Loading")');
    await until(page, () => document.querySelector("[data-choice=Small]") !== null);
    expect(await page.$("[data-models-error]")).toBeNull();
  });

  it("shows a download error for Turbo and offers the button again", async () => {
    await open();
    await page.click("[data-choice=Turbo] .download-btn");
    await emit(page, "model-download-progress", { model_id: "Turbo", downloaded: 10, total: 100, percentage: 10 });
    await emit(page, "model-download-error", { model_id: "Turbo", error: "http status 404" });
    await settle(page);
    expect(await errorBox()).toBe("Failed to download Turbo: http status 404");
    expect(await turbo(".download-btn")).toBe("Download");
  });

  it("shows a refused download start and offers the button again", async () => {
    await open({ failures: { download_model: "Failed to create models directory: read-only" } });
    await page.click("[data-choice=Turbo] .download-btn");
    await settle(page);
    expect(await errorBox()).toBe("Failed to download Turbo: Failed to create models directory: read-only");
    expect(await turbo(".download-btn")).toBe("Download");
  });

  it("ignores a click on a model that is not downloaded and selects a downloaded one", async () => {
    await open({ answers: { get_selected_model: "Turbo", get_available_models: [MODELS[0], { ...MODELS[1], downloaded: false }] } });
    await page.click("[data-choice=Turbo] .description");
    await page.click("[data-choice=Small] .description");
    await settle(page);
    expect((await callsOf(page, "set_selected_model")).map((c) => c.args)).toEqual([{ model: "Small" }]);
    expect(await page.getAttribute("[data-choice=Small]", "class")).toContain("active");
    // The model choice moves the model path on the native side without a record: read it again.
    expect(await callsOf(page, "get_settings")).toHaveLength(2);
  });

  it("shows a refused model choice in the red box", async () => {
    await open({ failures: { set_selected_model: "Failed to update coordinator settings: disk full" } });
    await page.click("[data-choice=Small] .description");
    await settle(page);
    expect(await errorBox()).toBe("Failed to set model: Failed to update coordinator settings: disk full");
  });

  const languageOptions = () =>
    page.evaluate(() => [...document.querySelectorAll<HTMLOptionElement>("[data-setting=selected_language] option")].map((o) => o.value));

  it("lists a stored language outside the short list after the switch, and switching lists sends nothing", async () => {
    await open({ answers: { get_settings: { ...SETTINGS, selected_language: "haw" } } });
    expect((await languageOptions()).slice(0, 4)).toEqual(["auto", "__show_all_languages__", "haw", "sq"]);
    expect(await page.inputValue("[data-setting=selected_language] select")).toBe("haw");
    await page.selectOption("[data-setting=selected_language] select", "__show_all_languages__");
    await settle(page);
    const all = await languageOptions();
    expect(all.slice(0, 3)).toEqual(["auto", "__show_fewer_languages__", "af"]);
    expect(all.filter((code) => code === "haw")).toHaveLength(1);
    expect(all).toHaveLength(102);
    expect(await page.inputValue("[data-setting=selected_language] select")).toBe("haw");
    expect(await callsOf(page, "update_setting")).toHaveLength(0);
    await page.selectOption("[data-setting=selected_language] select", "de");
    await settle(page);
    expect((await callsOf(page, "update_setting")).map((c) => c.args)).toEqual([{ key: "selected_language", value: "de" }]);
  });

  it("sends a change back to the stored value that comes between a save's answer and the page's next drawing", async () => {
    await open();
    const select = "[data-setting=selected_language] select";
    await fake(page).hold("update_setting");
    await page.selectOption(select, "de");
    await settle(page);
    await page.evaluate(async (s) => {
      window.__fakeBridge__!.release("update_setting");
      // The answer's continuations run as microtasks; the page draws the record it brings in a
      // task of its own, after this one.
      for (let hop = 0; hop < 50; hop++) await Promise.resolve();
      const control = document.querySelector<HTMLSelectElement>(s)!;
      control.value = "auto";
      control.dispatchEvent(new Event("change", { bubbles: true }));
    }, select);
    await settle(page);
    expect((await callsOf(page, "update_setting")).map((c) => c.args.value)).toEqual(["de", "auto"]);
    expect(await page.inputValue(select)).toBe("auto");
  });

  it.each<[string, string, string, string]>([
    ["language", "selected_language", "de", "Failed to set language: Invalid value type for selected_language"],
    ["acceleration", "hardware_acceleration_mode", "cpu_only", "Failed to set hardware acceleration: Invalid value type for selected_language"],
  ])("a refused %s change keeps the choice shown and names the failure", async (_name, key, value, shown) => {
    await open({ failures: { update_setting: "Invalid value type for selected_language" } });
    await page.selectOption(`[data-setting=${key}] select`, value);
    await settle(page);
    expect(await page.inputValue(`[data-setting=${key}] select`)).toBe(value);
    expect(await errorBox()).toBe(shown);
  });
});
