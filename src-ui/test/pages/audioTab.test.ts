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

const MICROPHONES = [
  { name: "Desk Mic", is_default: false },
  { name: "Built-in Microphone", is_default: true },
];

async function openAudio(settings: Record<string, unknown> = {}, open: { clock?: boolean; delays?: Record<string, number> } = {}): Promise<Page> {
  page = await openSettings(harness, {
    path: "/?tab=audio",
    answers: { get_settings: { ...SETTINGS, ...settings }, list_microphones: MICROPHONES },
    ...open,
  });
  await until(page, () => document.querySelector(".mic-meter-track") !== null);
  // Every stream the page opens, so a test can see that tracks were stopped.
  await page.evaluate(() => {
    const opened: MediaStream[] = [];
    (window as unknown as { __streams__: MediaStream[] }).__streams__ = opened;
    const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
    navigator.mediaDevices.getUserMedia = async (constraints) => {
      const stream = await open(constraints);
      opened.push(stream);
      return stream;
    };
  });
  return page;
}

const meter = (p: Page) => p.evaluate(() => Number(document.querySelector(".mic-meter-track")!.getAttribute("aria-valuenow")));
const liveTracks = (p: Page) =>
  p.evaluate(() =>
    (window as unknown as { __streams__: MediaStream[] }).__streams__.flatMap((s) => s.getTracks()).filter((t) => t.readyState === "live").length,
  );
const updates = async (p: Page) => (await callsOf(p, "update_setting")).map(({ args }) => args);

async function restartMeter(p: Page): Promise<void> {
  // The monitor opened before the recorder was installed; a focus round restarts it.
  await emit(p, "window-focus-changed", false);
  await emit(p, "window-focus-changed", true);
  await settle(p);
}

describe("audio tab", () => {
  it("shows the fake device's tone, drops to 0 on focus loss and starts again on return", async () => {
    const p = await openAudio();
    await restartMeter(p);
    await until(p, () => Number(document.querySelector(".mic-meter-track")!.getAttribute("aria-valuenow")) > 0);
    await emit(p, "window-focus-changed", false);
    await until(p, () => Number(document.querySelector(".mic-meter-track")!.getAttribute("aria-valuenow")) === 0);
    expect(await liveTracks(p)).toBe(0);
    await emit(p, "window-focus-changed", true);
    await until(p, () => Number(document.querySelector(".mic-meter-track")!.getAttribute("aria-valuenow")) > 0);
    expect(await liveTracks(p)).toBe(1);
  });

  it("picks a device whose label contains the stored name", async () => {
    const p = await openAudio({ selected_microphone: "audio input 2" });
    await p.evaluate(() => {
      const asked: MediaStreamConstraints[] = [];
      (window as unknown as { __asked__: MediaStreamConstraints[] }).__asked__ = asked;
      const open = navigator.mediaDevices.getUserMedia.bind(navigator.mediaDevices);
      navigator.mediaDevices.getUserMedia = (constraints) => (asked.push(constraints!), open(constraints));
    });
    await restartMeter(p);
    await until(p, () => (window as unknown as { __asked__: unknown[] }).__asked__.length > 0);
    const [asked, devices] = await p.evaluate(async () => [
      (window as unknown as { __asked__: MediaStreamConstraints[] }).__asked__.at(-1),
      (await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === "audioinput"),
    ]);
    const wanted = (devices as MediaDeviceInfo[]).find((d) => d.label.toLowerCase().includes("audio input 2"));
    expect(wanted).toBeDefined();
    expect((asked as MediaStreamConstraints).audio).toMatchObject({
      echoCancellation: false,
      noiseSuppression: false,
      autoGainControl: false,
      deviceId: { exact: wanted!.deviceId },
    });
  });

  it("sends null for the default device and the name otherwise", async () => {
    const p = await openAudio({ selected_microphone: "Desk Mic" });
    expect(await p.inputValue("select.dropdown")).toBe("Desk Mic");
    expect(await text(p, "select.dropdown option:last-child")).toBe("Built-in Microphone (Default)");
    await p.selectOption("select.dropdown", "default");
    await p.selectOption("select.dropdown", "Built-in Microphone");
    await settle(p);
    expect(await updates(p)).toEqual([
      { key: "selected_microphone", value: null },
      { key: "selected_microphone", value: "Built-in Microphone" },
    ]);
  });

  it("saves the gate only when let go on another value", async () => {
    const p = await openAudio({ silence_gate_level: 28 });
    await fake(p).hold("update_setting");
    const slider = "input[type=range]";
    await p.fill(slider, "30");
    await p.fill(slider, "28");
    await p.dispatchEvent(slider, "mouseup");
    await settle(p);
    expect(await updates(p)).toEqual([]);

    await p.fill(slider, "35");
    await p.dispatchEvent(slider, "mouseup");
    await settle(p);
    expect(await text(p, "[data-gate-note]")).toBe("Default: 28%. Increase this if pauses produce random text. Saving...");
    await fake(p).release("update_setting");
    await until(p, () => !document.querySelector("[data-gate-note]")!.textContent!.includes("Saving"));
    await p.dispatchEvent(slider, "mouseup");
    await settle(p);
    expect(await updates(p)).toEqual([{ key: "silence_gate_level", value: 35 }]);
    expect(await text(p, ".mic-meter-value")).toBe("35%");
  });

  it("keeps every arrow press of the gate while the saves of earlier ones are answered", async () => {
    // Each save is answered 50 ms after it was sent, two presses later.
    const p = await openAudio({ silence_gate_level: 28 }, { clock: true, delays: { update_setting: 50 } });
    await p.focus("input[type=range]");
    for (let press = 0; press < 10; press++) {
      await p.keyboard.press("ArrowRight");
      await p.clock.runFor(20);
      await settle(p);
    }
    await p.clock.runFor(100);
    await settle(p);
    const gates = (await updates(p)).filter(({ key }) => key === "silence_gate_level").map(({ value }) => value);
    expect(gates.at(-1)).toBe(38);
    expect(await text(p, ".mic-meter-value")).toBe("38%");
    expect(await p.inputValue("input[type=range]")).toBe("38");
  });

  it("disables the list while the devices are read again", async () => {
    const p = await openAudio();
    await fake(p).hold("list_microphones");
    await p.click("button[title='Refresh devices']");
    await settle(p);
    expect(await p.isDisabled("select.dropdown")).toBe(true);
    await fake(p).release("list_microphones");
    await until(p, () => !(document.querySelector("select.dropdown") as HTMLSelectElement).disabled);
    expect((await callsOf(p, "list_microphones")).length).toBe(2);
  });

  it("shows the permission tile only while the microphone is missing", async () => {
    const p = await openAudio();
    expect(await p.$("[data-permission-tile]")).toBeNull();
    await emit(p, "permissions-changed", ["Microphone"]);
    await until(p, () => document.querySelector("[data-permission-tile]") !== null);
    expect(await meter(p)).toBe(0);
  });
});
