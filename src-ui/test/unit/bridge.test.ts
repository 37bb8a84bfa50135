import { afterEach, beforeEach, describe, expect, it } from "vitest";
import {
  checkUpdate,
  getCurrentWindow,
  installDragRegions,
  invoke,
  listen,
  relaunch,
  type DownloadEvent,
} from "../../src/bridge";
import { installFakeBridge } from "../fake-bridge";

// jsdom keeps one window for the file; each test gets a fresh bridge object on it.
function freshBridge(label: string, options: Partial<Parameters<typeof installFakeBridge>[0]> = {}) {
  delete (window as { __VELLORAN__?: unknown }).__VELLORAN__;
  installFakeBridge({ label, ...options });
  return window.__fakeBridge__!;
}

describe("page bridge", () => {
  beforeEach(() => {
    delete (window as { __VELLORAN__?: unknown }).__VELLORAN__;
  });

  it("rejects with the failure text and refuses plug-in commands outside the grants", async () => {
    freshBridge("settings", { failures: { get_history: "Failed to get history: disk full" } });
    await expect(invoke("get_history")).rejects.toBe("Failed to get history: disk full");
    await expect(invoke("plugin:shell|open", { path: "x" })).rejects.toBe(
      "Command plugin:shell|open not allowed on window settings",
    );
    await expect(invoke("plugin:window|set_size")).rejects.toBe(
      "Command plugin:window|set_size not allowed on window settings",
    );
    await expect(invoke("get_platform")).resolves.toBe("windows");
  });

  it("rejects with a text when no bridge is present", async () => {
    await expect(invoke("get_platform")).rejects.toBe("Page bridge is not available");
  });

  it("delivers events as {event, payload} until unlistened", async () => {
    const control = freshBridge("overlay");
    const seen: unknown[] = [];
    const unlisten = await listen<number[]>("mic-level", (event) => seen.push(event));
    control.emit("mic-level", [0.5]);
    unlisten();
    control.emit("mic-level", [0.9]);
    expect(seen).toEqual([{ event: "mic-level", payload: [0.5], id: expect.any(Number) }]);
    expect(control.listenerCount("mic-level")).toBe(0);
  });

  it.each<[string, (w: ReturnType<typeof getCurrentWindow>) => Promise<void>, string]>([
    ["minimize", (w) => w.minimize(), "plugin:window|minimize"],
    ["hide", (w) => w.hide(), "plugin:window|hide"],
    ["close", (w) => w.close(), "plugin:window|close"],
    ["startDragging", (w) => w.startDragging(), "plugin:window|start_dragging"],
  ])("the window's %s sends %s for its own label", async (_name, operate, cmd) => {
    const control = freshBridge("onboarding", { answers: { [cmd]: null } });
    await operate(getCurrentWindow());
    expect(control.callsOf(cmd)).toEqual([{ cmd, args: { label: "onboarding" } }]);
  });

  it("installs an update with progress on a page channel, and relaunches", async () => {
    const control = freshBridge("settings", {
      answers: {
        "plugin:updater|check": { id: 7, currentVersion: "1.0.15", version: "1.1.0", date: null, body: "notes" },
        "plugin:updater|download_and_install": null,
        "plugin:process|restart": null,
      },
    });
    const update = await checkUpdate();
    expect(update).toMatchObject({ id: 7, version: "1.1.0" });
    const progress: DownloadEvent[] = [];
    await update!.downloadAndInstall((event) => progress.push(event));
    const [call] = control.callsOf("plugin:updater|download_and_install");
    expect(call.args.rid).toBe(7);
    control.sendChannel(call.args.onEvent as number, { event: "Progress", data: { chunkLength: 10 } });
    expect(progress).toEqual([{ event: "Progress", data: { chunkLength: 10 } }]);
    await relaunch();
    expect(control.callsOf("plugin:process|restart")).toHaveLength(1);
  });

  it("checkUpdate gives null when there is none", async () => {
    freshBridge("settings", { answers: { "plugin:updater|check": null } });
    await expect(checkUpdate()).resolves.toBeNull();
  });
});

describe("drag strip", () => {
  let uninstall = () => {};
  afterEach(() => uninstall());

  it.each<[string, MouseEventInit, string | null]>([
    ["primary press", { button: 0, detail: 1 }, "plugin:window|start_dragging"],
    ["double press", { button: 0, detail: 2 }, "plugin:window|internal_toggle_maximize"],
    ["secondary press", { button: 2, detail: 1 }, null],
  ])("%s", async (_name, init, expected) => {
    const control = freshBridge("settings", {
      answers: { "plugin:window|start_dragging": null, "plugin:window|internal_toggle_maximize": null },
    });
    document.body.innerHTML = `<div data-drag-region><span id="in"></span></div><p id="out"></p>`;
    uninstall = installDragRegions(document);
    document.getElementById("out")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button: 0 }));
    document.getElementById("in")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, ...init }));
    await Promise.resolve();
    expect(control.calls.map((call) => call.cmd)).toEqual(expected ? [expected] : []);
  });
});
