import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { SETTINGS, binding, fake, openSettings, selectTab, text } from "./settingsPage";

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
const checked = (key: string) => page.isChecked(`[data-setting=${key}] input`);
const display = () => text(page, "[data-hotkey-display]");
const errorBox = () => text(page, "[data-tab-content=general] [data-error-box]");
const commands = () =>
  page.evaluate(() =>
    window.__fakeBridge__!.calls
      .map((c) => (c.cmd === "change_binding" ? `change_binding ${c.args.newBinding}` : c.cmd))
      .filter((c) => /binding/.test(c)),
  );

describe("general tab: switches", () => {
  it.each<[string, boolean]>([
    ["start_hidden", true],
    ["check_updates", true],
    ["autostart", true],
  ])("a refused %s change shows the value from before it", async (key, before) => {
    await open({ failures: { update_setting: "Failed to update settings: disk full" } });
    expect(await checked(key)).toBe(before);
    await page.click(`[data-setting=${key}] .toggle-switch`);
    await settle(page);
    expect(await checked(key)).toBe(before);
    expect((await callsOf(page, "update_setting")).map((c) => c.args)).toEqual([{ key, value: !before }]);
  });

  it("queries the auto-start state again after a change and ignores a late answer of an older query", async () => {
    await open({ clock: true, delays: { get_autostart_enabled: 1000 }, scripts: { get_autostart_enabled: [{ value: true }, { value: false }] } });
    await fake(page).delay("get_autostart_enabled", 0);
    expect(await checked("autostart")).toBe(false);
    await page.click("[data-setting=autostart] .toggle-switch");
    await settle(page);
    // The newer query answers on the next timer turn, long before the older one.
    await page.clock.runFor(1);
    await settle(page);
    expect(await callsOf(page, "get_autostart_enabled")).toHaveLength(2);
    expect(await checked("autostart")).toBe(false);
    await page.clock.runFor(1000);
    await settle(page);
    expect(await callsOf(page, "update_setting")).toHaveLength(1);
    expect(await checked("autostart")).toBe(false);
  });

  it("dims and disables Post-Paste Action while Clipboard Only is chosen", async () => {
    await open();
    const tile = () =>
      page.evaluate(() => {
        const holder = document.querySelector<HTMLElement>("[data-post-paste]")!;
        return { opacity: getComputedStyle(holder).opacity, filter: getComputedStyle(holder).filter, disabled: holder.querySelector("select")!.disabled };
      });
    expect(await tile()).toEqual({ opacity: "1", filter: "none", disabled: false });
    await page.selectOption("[data-setting=paste_method] select", "none");
    await settle(page);
    expect(await tile()).toEqual({ opacity: "0.4", filter: "grayscale(1)", disabled: true });
    expect(await text(page, "[data-tab-content=general] [data-note]")).toBe("Safe mode. Transcriptions stay in clipboard; no auto-typing.");
    expect((await callsOf(page, "update_setting")).map((c) => c.args)).toEqual([{ key: "paste_method", value: "none" }]);
  });

  it("shows a stored direct paste method as an extra disabled option without a note", async () => {
    await open({ answers: { get_settings: { ...SETTINGS, paste_method: "direct" } } });
    const options = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLOptionElement>("[data-setting=paste_method] option")].map((o) => [o.value, o.disabled]),
    );
    expect(options.at(-1)).toEqual(["direct", true]);
    expect(await page.inputValue("[data-setting=paste_method] select")).toBe("direct");
    expect(await page.evaluate(() => document.querySelectorAll("[data-tab-content=general] [data-note]").length)).toBe(1);
  });

  it("shows a changed recording mode again after the tab was left, though no record came", async () => {
    await open();
    await fake(page).answer("get_settings", { ...SETTINGS, recording_mode: "toggle" });
    await page.click("[data-choice=toggle]");
    await until(page, () => window.__fakeBridge__!.callsOf("get_settings").length === 2);
    await selectTab(page, "model");
    await selectTab(page, "general");
    expect(await page.getAttribute("[data-choice=toggle]", "aria-checked")).toBe("true");
    expect((await callsOf(page, "change_recording_mode")).map((c) => c.args)).toEqual([{ mode: "toggle" }]);
  });
});

describe("general tab: hotkey recording", () => {
  const startRecording = async () => {
    await page.click("[data-hotkey-display]");
    await settle(page);
  };

  it("sends right Ctrl alone as rightctrl and shows Right Ctrl", async () => {
    await open({ answers: { change_binding: binding("rightctrl") } });
    expect(await display()).toBe("Right Ctrl");
    await startRecording();
    expect(await display()).toBe("Press keys...");
    expect(await page.isVisible("[title='Reset to default']")).toBe(false);
    await page.keyboard.down("ControlRight");
    await settle(page);
    expect(await display()).toBe("Right Ctrl");
    await page.keyboard.up("ControlRight");
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "change_binding rightctrl", "resume_binding"]);
    expect(await display()).toBe("Right Ctrl");
    expect(await callsOf(page, "get_settings")).toHaveLength(2);
  });

  it("sends left Ctrl alone as leftctrl", async () => {
    await open({ answers: { change_binding: binding("leftctrl") } });
    await startRecording();
    await page.keyboard.press("ControlLeft");
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "change_binding leftctrl", "resume_binding"]);
    expect(await display()).toBe("Left Ctrl");
  });

  it.each<[string, string[]]>([
    ["in press order", ["ControlLeft", "ShiftLeft", "KeyA"]],
    ["in reverse order", ["KeyA", "ShiftLeft", "ControlLeft"]],
    ["modifiers first, key last", ["ShiftLeft", "ControlLeft", "KeyA"]],
  ])("sends ctrl+shift+a once after the last release, released %s", async (_name, releases) => {
    await open();
    await startRecording();
    for (const key of ["ControlLeft", "ShiftLeft", "KeyA"]) await page.keyboard.down(key);
    await settle(page);
    expect(await display()).toBe("Ctrl+Shift+A");
    for (const key of releases.slice(0, -1)) await page.keyboard.up(key);
    await settle(page);
    expect(await callsOf(page, "change_binding")).toHaveLength(0);
    await page.keyboard.up(releases.at(-1)!);
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "change_binding ctrl+shift+a", "resume_binding"]);
    expect(await display()).toBe("Ctrl+Shift+A");
    expect(await errorBox()).toBeNull();
  });

  it.each<[string, (p: Page) => Promise<void>]>([
    ["Escape", (p) => p.keyboard.press("Escape")],
    ["a click outside the display", (p) => p.click("text=Hotkey Bindings")],
  ])("%s cancels: nothing sent, the binding resumed, the old hotkey shown", async (_name, cancel) => {
    await open();
    await startRecording();
    await page.keyboard.down("ShiftLeft");
    await cancel(page);
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await page.keyboard.up("ShiftLeft");
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "resume_binding"]);
    expect(await display()).toBe("Right Ctrl");
  });

  it.each<[string, (p: Page) => Promise<unknown>]>([
    ["another tab chosen in the sidebar", (p) => p.click('.nav-item[data-tab="audio"]')],
    ["the tray's History", (p) => emit(p, "navigate-to-tab", "history")],
  ])("leaving the tab during a recording by %s resumes the binding once", async (_name, leave) => {
    await open({ answers: { get_history: [] } });
    await startRecording();
    await page.keyboard.down("ShiftLeft");
    await leave(page);
    await until(page, () => document.querySelector("[data-hotkey-display]") === null);
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length > 0);
    await page.keyboard.up("ShiftLeft");
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "resume_binding"]);
  });

  it.each<[string, Record<string, unknown>, Record<string, string>, string]>([
    ["refused by its answer", { change_binding: { success: false, binding: null, error: "Failed to apply hotkey in runtime: key in use" } }, {}, "Failed to apply hotkey in runtime: key in use"],
    ["refused by the command", {}, { change_binding: "Failed to lock coordinator: poisoned" }, "Failed to lock coordinator: poisoned"],
  ])("a combination %s shows its text, keeps the old hotkey and resumes once", async (_name, answers, failures, shown) => {
    await open({ answers, failures });
    await startRecording();
    await page.keyboard.down("ControlLeft");
    await page.keyboard.press("KeyK");
    await page.keyboard.up("ControlLeft");
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding", "change_binding ctrl+k", "resume_binding"]);
    expect(await errorBox()).toBe(shown);
    expect(await display()).toBe("Right Ctrl");
    expect(await callsOf(page, "get_settings")).toHaveLength(1);
  });

  it("records only once suspend_binding has answered, and resumes only after it", async () => {
    await open({ answers: { get_history: [] } });
    await fake(page).hold("suspend_binding");
    await startRecording();
    expect(await display()).toBe("Right Ctrl");
    await page.keyboard.press("KeyK");
    await settle(page);
    expect(await callsOf(page, "change_binding")).toHaveLength(0);
    await fake(page).release("suspend_binding");
    await until(page, () => document.querySelector("[data-hotkey-display].recording") !== null);
    expect(await display()).toBe("Press keys...");
    // Leaving while the next suspend is unanswered resumes once it has answered, not before.
    await page.keyboard.press("Escape");
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 1);
    await fake(page).hold("suspend_binding");
    await startRecording();
    await page.click('.nav-item[data-tab="audio"]');
    await until(page, () => document.querySelector("[data-hotkey-display]") === null);
    await settle(page);
    expect(await callsOf(page, "resume_binding")).toHaveLength(1);
    await fake(page).release("suspend_binding");
    await until(page, () => window.__fakeBridge__!.callsOf("resume_binding").length === 2);
    expect(await commands()).toEqual(["suspend_binding", "resume_binding", "suspend_binding", "resume_binding"]);
  });

  it("starts no recording when suspend_binding is refused, and shows its text", async () => {
    await open({ failures: { suspend_binding: "Failed to lock coordinator: poisoned" } });
    await startRecording();
    await until(page, () => document.querySelector("[data-tab-content=general] [data-error-box]") !== null);
    expect(await errorBox()).toBe("Failed to lock coordinator: poisoned");
    expect(await display()).toBe("Right Ctrl");
    await page.keyboard.press("KeyK");
    await settle(page);
    expect(await commands()).toEqual(["suspend_binding"]);
  });

  it("keeps recorded keys from reaching the page and resets to the default", async () => {
    await open({ answers: { get_settings: { ...SETTINGS, hotkey: "ctrl+k" } } });
    expect(await display()).toBe("Ctrl+K");
    await page.click("[title='Reset to default']");
    await settle(page);
    expect(await display()).toBe("Right Ctrl");
    expect(await callsOf(page, "reset_binding")).toHaveLength(1);
    await page.evaluate(() => {
      (window as unknown as { seen: string[] }).seen = [];
      document.addEventListener("keydown", (e) => (window as unknown as { seen: string[] }).seen.push(e.code));
    });
    await startRecording();
    await page.keyboard.press("Tab");
    await settle(page);
    expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual([]);
  });
});

describe("general tab: updates", () => {
  const status = () => text(page, "[data-update-status]");
  const checkNow = async () => {
    await page.click("text=Check now");
    await settle(page);
  };

  it("shows the Updates tile in portable mode, without update buttons", async () => {
    await open({ answers: { get_portable_mode: true } });
    expect(await text(page, "[data-setting=updates]")).toBe(
      "UpdatesPortable builds are updated manually. Download a newer ZIP package when a new version is available.Current version: 1.0.15",
    );
    expect(await page.locator("text=Check now").count()).toBe(0);
    expect(await page.locator("[data-setting=check_updates]").count()).toBe(0);
    expect(await text(page, "[data-setting=autostart] .description")).toContain("Portable mode note:");
  });

  it.each<[string, Array<{ value: unknown } | { failure: string }>, string, number]>([
    ["two time-outs then an update", [{ failure: "Update check failed: timed out" }, { failure: "Update check failed: operation Timed Out" }, { value: { current_version: "1.0.15", version: "1.2.0", date: null, body: null } }], 'Update available: 1.0.15 -> 1.2.0. Click "Install now".', 3],
    ["three 503 answers", [{ failure: "Update check failed: http status 503" }, { failure: "Update check failed: HTTP Status 503" }, { failure: "Update check failed: http status 503" }], "Cannot reach update service right now. Please retry in a moment.", 3],
    ["one plain failure", [{ failure: "Update check failed: bad signature" }], "Update failed: Update check failed: bad signature", 1],
    ["no update", [{ value: null }], "You are on the latest version (1.0.15).", 1],
  ])("a check with %s", async (_name, outcomes, shown, attempts) => {
    // Each answer takes 100 ms, so the running check can be seen.
    await open({ clock: true, scripts: { check_for_updates_now: outcomes }, delays: { check_for_updates_now: 100 } });
    await checkNow();
    expect(await page.evaluate(() => [...document.querySelectorAll<HTMLButtonElement>(".download-btn")].map((b) => [b.textContent, b.disabled])))
      .toEqual([["Checking...", true]]);
    expect(await status()).toBe("Checking for updates...");
    for (const step of [100, 300, 100, 900, 100]) {
      await page.clock.runFor(step);
      await settle(page);
    }
    expect(await status()).toBe(shown);
    expect(await callsOf(page, "check_for_updates_now")).toHaveLength(attempts);
    expect(await page.isEnabled("text=Check now")).toBe(true);
  });

  const HANDLE = { id: 7, currentVersion: "1.0.15", version: "1.2.0", date: "2026-12-01", body: "notes" };
  const AVAILABLE = { current_version: "1.0.15", version: "1.2.0", date: null, body: null };
  const progress = () => text(page, "[data-update-progress]");

  async function install(extra: Parameters<typeof openSettings>[1] = {}) {
    await open({
      clock: true,
      answers: { get_available_update: AVAILABLE, "plugin:updater|check": HANDLE, ...extra.answers },
      delays: { "plugin:updater|download_and_install": 1000 },
      failures: extra.failures,
    });
    expect(await text(page, "[data-available-version]")).toBe("Available version: 1.2.0");
    await page.click("text=Install now");
    await until(page, () => window.__fakeBridge__!.callsOf("plugin:updater|download_and_install").length === 1);
    const [call] = await callsOf(page, "plugin:updater|download_and_install");
    expect(call.args.rid).toBe(7);
    return call.args.onEvent as number;
  }

  it.each<[string, number | undefined, Array<string | null>]>([
    ["with a content length", 1000, ["0%", "25%", "100%", "100%"]],
    ["without a content length", undefined, ["0%", "0%", "0%", "100%"]],
  ])("installs %s, then restarts", async (_name, contentLength, seen) => {
    const progressChannel = await install();
    const send = (message: unknown) => fake(page).sendChannel(progressChannel, message);
    const shown: Array<string | null> = [];
    await send({ event: "Started", data: { contentLength } });
    await settle(page);
    expect(await status()).toBe("Downloading update 1.2.0...");
    shown.push(await progress());
    await send({ event: "Progress", data: { chunkLength: 250 } });
    await settle(page);
    shown.push(await progress());
    await send({ event: "Progress", data: { chunkLength: 900 } });
    await settle(page);
    shown.push(await progress());
    await send({ event: "Finished" });
    await settle(page);
    shown.push(await progress());
    expect(shown).toEqual(seen);
    expect(await page.evaluate(() => [...document.querySelectorAll(".download-btn")].map((b) => b.textContent))).toEqual(["Checking...", "Installing..."]);
    await page.clock.runFor(1000);
    await until(page, () => window.__fakeBridge__!.callsOf("plugin:process|restart").length === 1);
    await settle(page);
    expect(await status()).toBe("Update installed. Restarting Velloran...");
    expect(await callsOf(page, "clear_available_update")).toHaveLength(1);
    expect(await text(page, "[data-available-version]")).toBeNull();
  });

  it("asks for a manual restart when the restart fails", async () => {
    await install({ failures: { "plugin:process|restart": "restart refused" } });
    await page.clock.runFor(1000);
    await until(page, () => window.__fakeBridge__!.callsOf("plugin:process|restart").length === 1);
    await settle(page);
    expect(await status()).toBe("Update installed. Please restart Velloran manually.");
  });

  it("ends an installation whose check finds nothing as up to date", async () => {
    await open({ answers: { get_available_update: AVAILABLE, "plugin:updater|check": null } });
    await page.click("text=Install now");
    await until(page, () => window.__fakeBridge__!.callsOf("clear_available_update").length === 1);
    await settle(page);
    expect(await status()).toBe("You are on the latest version (1.0.15).");
    expect(await page.locator("text=Install now").count()).toBe(0);
  });
});
