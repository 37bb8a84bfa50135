import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { SETTINGS, fake, openSettings, text } from "./settingsPage";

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

async function openTab(tab: string, options: Parameters<typeof openSettings>[1] = {}): Promise<Page> {
  page = await openSettings(harness, { path: `/?tab=${tab}`, ...options });
  await until(page, (key) => document.querySelector(`[data-tab-content="${key}"] .fjordline-tile`) !== null, tab);
  return page;
}

const updates = async (p: Page) => (await callsOf(p, "update_setting")).map(({ args }) => args);
const retention = "input[aria-label='History Retention']";
const modelPath = "input[aria-label='Model Path']";

describe("advanced tab", () => {
  it("sends null for a cleared model path", async () => {
    const p = await openTab("advanced", { answers: { get_settings: { ...SETTINGS, model_path: "/models/x.bin" } } });
    await p.fill(modelPath, "");
    await settle(p);
    expect(await updates(p)).toEqual([{ key: "model_path", value: null }]);
  });

  // Typed key by key, `gap` ms apart, while each save is answered 50 ms later; a slow typist's
  // pause is no end of the number: only Enter or leaving the field sends it.
  const REFUSED = "history_retention_days must be between 1 and 365";
  it.each([
    ["90", 100, "Enter", [90], "90", null],
    ["7", 100, "Tab", [7], "7", null],
    ["400", 900, "Enter", [400], "400", `Not saved: ${REFUSED}. Stored: 30 days`],
    ["14", 900, "nothing", [], "14", null],
    ["7.5", 100, "Enter", [7], "7", null],
    ["0", 100, "Enter", [], "30", null],
    ["", 100, "Tab", [], "30", null],
  ])("retention typed %j %i ms a key, then %s", async (typed, gap, end, sent, shown, refusal) => {
    const p = await openTab("advanced", { clock: true, delays: { update_setting: 50 } });
    if (typed === "400") await fake(p).fail("update_setting", REFUSED);
    await p.click(retention);
    await p.keyboard.press("Control+A");
    await p.keyboard.press("Backspace");
    for (const key of typed) {
      await p.keyboard.type(key);
      await p.clock.runFor(gap);
      await settle(p);
    }
    if (end !== "nothing") await p.keyboard.press(end);
    await p.clock.runFor(100);
    await settle(p);
    expect(await updates(p)).toEqual(sent.map((value) => ({ key: "history_retention_days", value })));
    expect(await p.inputValue(retention)).toBe(shown);
    expect(await p.$("[data-error-box]")).toBeNull();
    expect(await text(p, "[data-refusal]")).toBe(refusal);
    expect(await p.getAttribute(retention, "aria-invalid")).toBe(String(refusal !== null));
  });

  it("shows a refused retention until the number is typed again", async () => {
    const p = await openTab("advanced", { scripts: { update_setting: [{ failure: REFUSED }] } });
    await p.fill(retention, "400");
    await p.press(retention, "Enter");
    await until(p, () => document.querySelector("[data-refusal]") !== null);
    await p.fill(retention, "365");
    expect(await p.$("[data-refusal]")).toBeNull();
    await p.press(retention, "Enter");
    await settle(p);
    expect((await updates(p)).map(({ value }) => value)).toEqual([400, 365]);
    expect(await p.$("[data-refusal]")).toBeNull();
  });

  it("shows Info for a record without a logging level and sends the choice", async () => {
    const { logging_level: _, ...withoutLevel } = SETTINGS;
    const p = await openTab("advanced", { answers: { get_settings: withoutLevel } });
    expect(await p.inputValue("select[aria-label='Logging Verbosity']")).toBe("info");
    await p.selectOption("select[aria-label='Logging Verbosity']", "debug");
    await settle(p);
    expect(await updates(p)).toEqual([{ key: "logging_level", value: "debug" }]);
  });

  it("keeps typed path characters while older answers and echoes arrive", async () => {
    const p = await openTab("advanced", { clock: true });
    await fake(p).delay("update_setting", 300);
    await p.type(modelPath, "a");
    await p.clock.runFor(100);
    await p.type(modelPath, "b");
    await p.clock.runFor(100);
    await p.type(modelPath, "c");
    await emit(p, "settings-changed", { ...SETTINGS, model_path: "a" });
    await settle(p);
    expect(await p.inputValue(modelPath)).toBe("abc");
    // The answers come one by one, each copying an older value into the record.
    for (let answer = 0; answer < 3; answer++) {
      await p.clock.runFor(100);
      await settle(p);
      expect(await p.inputValue(modelPath)).toBe("abc");
    }
    expect((await updates(p)).map(({ value }) => value)).toEqual(["a", "ab", "abc"]);
    // With every answer in, the field follows the record again.
    await emit(p, "settings-changed", { ...SETTINGS, model_path: "/elsewhere.bin" });
    await until(p, () => (document.querySelector("input[aria-label='Model Path']") as HTMLInputElement).value === "/elsewhere.bin");
  });
});

describe("diagnostics tab", () => {
  const exportButton = "button:text-is('Export ZIP')";

  it("replaces the path on a second export and keeps it when a later one fails", async () => {
    const p = await openTab("diagnostics", {
      scripts: {
        export_diagnostics_bundle: [{ value: "/data/diagnostics/a.zip" }, { value: "/data/diagnostics/b.zip" }, { failure: "disk full" }],
      },
    });
    await p.click(exportButton);
    await until(p, () => document.querySelector("[data-archive-path]")?.textContent === "Archive saved to: /data/diagnostics/a.zip");
    await p.click(exportButton);
    await until(p, () => document.querySelector("[data-archive-path]")?.textContent === "Archive saved to: /data/diagnostics/b.zip");
    await p.click(exportButton);
    await until(p, () => document.querySelector("[data-error-box]") !== null);
    expect(await text(p, "[data-error-box]")).toBe("Failed to export diagnostics: disk full");
    expect(await text(p, "[data-archive-path]")).toBe("Archive saved to: /data/diagnostics/b.zip");
    expect(await p.$("button:text-is('Prepare Email')")).not.toBeNull();

    await p.click("button:text-is('Prepare Email')");
    await settle(p);
    expect(await callsOf(p, "prepare_diagnostics_email")).toEqual([
      { cmd: "prepare_diagnostics_email", args: { path: "/data/diagnostics/b.zip" } },
    ]);
  });

  it.each([
    ["a success", null],
    ["a failure", "Failed to open report folder: gone"],
  ])("clears an Open Logs failure with the next action, %s", async (_, after) => {
    const p = await openTab("diagnostics", {
      answers: { export_diagnostics_bundle: "/d/x.zip", open_exported_diagnostics_folder: null },
      failures: { open_log_directory: "Access is denied. (os error 5)" },
    });
    await p.click(exportButton);
    await until(p, () => document.querySelector("[data-archive-path]") !== null);
    await p.click("button:text-is('Open Logs')");
    await until(p, () => document.querySelector("[data-error-box]") !== null);
    expect(await text(p, "[data-error-box]")).toBe("Failed to open logs: Access is denied. (os error 5)");
    if (after) await fake(p).fail("open_exported_diagnostics_folder", "gone");
    await p.click("button:text-is('Open Folder')");
    await settle(p);
    expect(await text(p, "[data-error-box]")).toBe(after);
  });
});
