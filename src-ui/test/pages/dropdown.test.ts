import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, policyViolations, scaleBy, settle, startHarness, until, type PageHarness } from "./browser";
import { SETTINGS, fake, openSettings } from "./settingsPage";
import { VIEWPORTS, VIEWS, finishEntrance, type Viewport } from "./views";

let harness: PageHarness;
let page: Page | undefined;
beforeAll(async () => {
  harness = await startHarness();
});
afterAll(() => harness?.close());
afterEach(async () => {
  if (!page) return;
  expect(await policyViolations(page)).toEqual([]);
  await page.close();
  page = undefined;
});

const PASTE = "select[aria-label='Paste Strategy']";

async function openGeneral(settings: Record<string, unknown> = {}): Promise<Page> {
  page = await openSettings(harness, { answers: { get_settings: { ...SETTINGS, ...settings } } });
  await finishEntrance(page);
  return page;
}

async function openView(name: string, viewport: Viewport): Promise<Page> {
  page = await VIEWS.find((v) => v.name === name)!.open(harness, viewport);
  await finishEntrance(page);
  return page;
}

// What the open list shows, read in the page.
interface Shown {
  expanded: string | null;
  open: boolean;
  labels: string[];
  active: string | null;
  // The control names the active option as its active descendant.
  named: boolean;
}

const shown = (p: Page, control: string) =>
  p.evaluate((selector): Shown => {
    const select = document.querySelector(selector)!;
    const list = document.querySelector("[role=listbox]");
    const active = list?.querySelector(".dropdown-option.active") ?? null;
    return {
      expanded: select.getAttribute("aria-expanded"),
      open: list !== null,
      labels: [...(list?.querySelectorAll("[role=option]") ?? [])].map((o) => o.textContent ?? ""),
      active: active?.textContent ?? null,
      named: active !== null && select.getAttribute("aria-activedescendant") === active.id,
    };
  }, control);

const sent = async (p: Page) => (await callsOf(p, "update_setting")).map(({ args }) => args);

describe("drop-down list", () => {
  it("opens the page's own list of the select's options, white on #1a1a1a, the stored one chosen", async () => {
    const p = await openGeneral({ paste_method: "direct" });
    await p.click(PASTE);
    await settle(p);
    const state = await shown(p, PASTE);
    expect(state).toMatchObject({ expanded: "true", open: true, active: "Smart (Recommended)", named: true });
    expect(state.labels).toEqual(await p.$$eval(`${PASTE} option`, (options) => options.map((o) => o.textContent)));
    const looks = await p.evaluate(() => {
      const list = document.querySelector("[role=listbox]")!;
      const plain = list.querySelector("[role=option]:not(.active)")!;
      return {
        list: [getComputedStyle(list).backgroundColor, getComputedStyle(list).color],
        option: getComputedStyle(plain).color,
        selected: [...list.querySelectorAll("[aria-selected=true]")].map((o) => o.textContent),
        disabled: [...list.querySelectorAll("[aria-disabled=true]")].map((o) => o.textContent),
      };
    });
    expect(looks).toEqual({
      list: ["rgb(26, 26, 26)", "rgb(255, 255, 255)"],
      option: "rgb(255, 255, 255)",
      selected: ["direct"],
      disabled: ["direct"],
    });
  });

  it.each<[string, string[], { open: boolean; active?: string; sent?: unknown[] }]>([
    ["Enter opens", [], { open: true, active: "Smart (Recommended)" }],
    ["ArrowDown steps down", ["ArrowDown", "ArrowDown"], { open: true, active: "Legacy (Shift+Ins)" }],
    ["ArrowUp stops at the first", ["ArrowUp"], { open: true, active: "Smart (Recommended)" }],
    ["End goes to the last", ["End"], { open: true, active: "Clipboard Only" }],
    ["Home goes to the first", ["End", "Home"], { open: true, active: "Smart (Recommended)" }],
    ["a letter finds a label", ["l"], { open: true, active: "Legacy (Shift+Ins)" }],
    ["the current label's letter moves on", ["s"], { open: true, active: "Standard (Ctrl+V)" }],
    ["Enter chooses", ["ArrowDown", "Enter"], { open: false, sent: [{ key: "paste_method", value: "ctrl_v" }] }],
    ["Space chooses", ["ArrowDown", " "], { open: false, sent: [{ key: "paste_method", value: "ctrl_v" }] }],
    ["a found label is chosen", ["d", "Enter"], { open: false, sent: [{ key: "paste_method", value: "native_injection" }] }],
    ["choosing the chosen one sends nothing", ["Enter"], { open: false, sent: [] }],
    ["Escape closes without a change", ["ArrowDown", "Escape"], { open: false, sent: [] }],
    ["Tab closes without a change", ["ArrowDown", "Tab"], { open: false, sent: [] }],
  ])("keys: %s", async (_, keys, expected) => {
    const p = await openGeneral();
    await p.focus(PASTE);
    await p.keyboard.press("Enter");
    for (const key of keys) await p.keyboard.press(key === " " ? "Space" : key);
    await settle(p);
    const state = await shown(p, PASTE);
    expect(state.open).toBe(expected.open);
    expect(state.expanded).toBe(String(expected.open));
    if (expected.active) expect([state.active, state.named]).toEqual([expected.active, true]);
    if (expected.sent) expect(await sent(p)).toEqual(expected.sent);
  });

  it.each([["Space"], ["Alt+ArrowDown"], ["F4"]])("%s opens it too", async (key) => {
    const p = await openGeneral();
    await p.focus(PASTE);
    await p.keyboard.press(key);
    await settle(p);
    expect(await shown(p, PASTE)).toMatchObject({ open: true, active: "Smart (Recommended)" });
    expect(await p.inputValue(PASTE)).toBe("smart");
  });

  it("skips an option that cannot be chosen, by key and by click", async () => {
    const p = await openGeneral({ paste_method: "direct" });
    await p.focus(PASTE);
    await p.keyboard.press("Enter");
    await p.keyboard.press("End");
    await settle(p);
    expect((await shown(p, PASTE)).active).toBe("Clipboard Only");
    await p.click("[role=option][aria-disabled=true]", { force: true });
    await settle(p);
    expect((await shown(p, PASTE)).open).toBe(true);
    expect(await sent(p)).toEqual([]);
  });

  it("a click on an option sends it as a pick in the native list does, and keeps the focus on the control", async () => {
    const p = await openGeneral();
    await p.click(PASTE);
    await p.click("[role=option]:text-is('Clipboard Only')");
    await settle(p);
    expect((await shown(p, PASTE)).open).toBe(false);
    expect(await sent(p)).toEqual([{ key: "paste_method", value: "none" }]);
    expect(await p.inputValue(PASTE)).toBe("none");
    expect(await p.evaluate((s) => document.activeElement === document.querySelector(s), PASTE)).toBe(true);
  });

  it.each<[string, (p: Page) => Promise<void>]>([
    ["a press beside it", (p) => p.click(".fjordline-section-header >> nth=0")],
    ["a second press on the control", (p) => p.click(PASTE)],
    ["a wheel turn over the content", (p) => p.mouse.wheel(0, 40)],
    ["the focus leaving", (p) => p.evaluate(() => (document.activeElement as HTMLElement).blur())],
  ])("closes on %s, changing nothing", async (_, act) => {
    const p = await openGeneral();
    await p.click(PASTE);
    await settle(p);
    expect((await shown(p, PASTE)).open).toBe(true);
    await act(p);
    // A wheel turn reaches the page when the engine's scrolling has passed it on.
    await until(p, () => document.querySelector("[role=listbox]") === null);
    expect(await shown(p, PASTE)).toMatchObject({ open: false, expanded: "false" });
    expect(await sent(p)).toEqual([]);
  });

  it("does not open while the control is disabled", async () => {
    const p = await openView("settings-audio", VIEWPORTS.window);
    await fake(p).hold("list_microphones");
    await p.click("button[title='Refresh devices']");
    await settle(p);
    await p.click("select[aria-label='Active Microphone']", { force: true });
    await p.focus("select[aria-label='Active Microphone']");
    await p.keyboard.press("Enter");
    await settle(p);
    expect((await shown(p, "select[aria-label='Active Microphone']")).open).toBe(false);
  });

  // The open list's box and the window's card around the page, and how its longest option fits.
  // Beside the card the window is transparent: a list drawn there is cut.
  const geometry = (p: Page) =>
    p.evaluate(() => {
      const list = document.querySelector<HTMLElement>("[role=listbox]")!;
      const box = list.getBoundingClientRect();
      const card = document.querySelector(".window-stack")!.getBoundingClientRect();
      const widest = [...list.querySelectorAll<HTMLElement>("[role=option]")].sort((a, b) => b.scrollWidth - a.scrollWidth)[0];
      return {
        inside: box.left >= card.left && box.top >= card.top && box.right <= card.right && box.bottom <= card.bottom,
        box: box.toJSON() as DOMRect,
        card: card.toJSON() as DOMRect,
        cut: widest.scrollWidth > widest.clientWidth,
        ellipsis: getComputedStyle(widest).textOverflow,
        titled: widest.title === widest.textContent,
        scrolls: list.scrollHeight > list.clientHeight,
      };
    });

  // An option's label and whether the list shows all of its row.
  const rowSeen = (p: Page, option: string) =>
    p.evaluate((which) => {
      const list = document.querySelector("[role=listbox]")!.getBoundingClientRect();
      const row = document.querySelector(`[role=option]${which}`)!;
      const box = row.getBoundingClientRect();
      return { label: row.textContent, whole: box.top >= list.top && box.bottom <= list.bottom };
    }, option);

  it.each(Object.entries(VIEWPORTS))("a very long device name stays inside the window's card (%s), cut with an ellipsis and titled in full", async (_, viewport) => {
    const p = await openView("settings-audio", viewport);
    await p.evaluate(() => {
      // Longer than any window is wide.
      const option = document.createElement("option");
      option.value = option.textContent = `${"USB Conference Microphone with Echo Cancellation ".repeat(8)}Mono`;
      document.querySelector("select[aria-label='Active Microphone']")!.append(option);
    });
    await p.click("select[aria-label='Active Microphone']");
    await settle(p);
    const seen = await geometry(p);
    expect(seen, JSON.stringify(seen)).toMatchObject({ inside: true, cut: true, ellipsis: "ellipsis", titled: true });
  });

  it("a list taller than the room below opens upward or scrolls, inside the window's card, its chosen option in sight", async () => {
    const p = await openView("settings-model", VIEWPORTS.small);
    const language = "select[aria-label='Recognition Language']";
    await p.selectOption(language, "__show_all_languages__");
    await p.selectOption(language, "cy");
    await settle(p);
    // The control at the bottom of the content: every language fits neither below nor above.
    await p.evaluate((s) => document.querySelector(s)!.scrollIntoView({ block: "end", behavior: "instant" }), language);
    await p.click(language);
    await settle(p);
    const seen = await geometry(p);
    expect(seen, JSON.stringify(seen)).toMatchObject({ inside: true, scrolls: true });
    const control = await p.evaluate((s) => document.querySelector(s)!.getBoundingClientRect().toJSON() as DOMRect, language);
    expect(seen.box.bottom <= control.top || seen.box.top >= control.bottom).toBe(true);
    expect(await rowSeen(p, "[aria-selected=true]")).toEqual({ label: "Welsh", whole: true });
  });

  it.each([[1], [2]])("a list opened at the window's foot stays inside its card, the chosen row whole (scale %s)", async (scale) => {
    const p = await openView("settings-model", VIEWPORTS.window);
    await scaleBy(p, scale);
    const language = "select[aria-label='Recognition Language']";
    await p.evaluate(() => {
      const viewport = document.querySelector<HTMLElement>(".main-content [data-scroll-area-viewport]")!;
      viewport.scrollTop = viewport.scrollHeight;
    });
    await p.focus(language);
    await p.keyboard.press("Enter");
    await p.keyboard.press("End");
    await p.keyboard.press("Enter");
    await p.keyboard.press("Enter");
    await settle(p);
    const seen = await geometry(p);
    expect(seen, JSON.stringify(seen)).toMatchObject({ inside: true });
    expect(await rowSeen(p, ".active")).toEqual({ label: "Vietnamese", whole: true });
  });

  it("a short list near the bottom of the window opens upward", async () => {
    const p = await openView("settings-advanced", VIEWPORTS.small);
    const level = "select[aria-label='Logging Verbosity']";
    // Room around the content, so that the control can be scrolled to 60 px above the window's bottom.
    await p.evaluate((s) => {
      const viewport = document.querySelector<HTMLElement>(".main-content [data-scroll-area-viewport]")!;
      Object.assign((viewport.firstElementChild as HTMLElement).style, { paddingTop: `${innerHeight}px`, paddingBottom: `${innerHeight}px` });
      viewport.scrollTop += document.querySelector(s)!.getBoundingClientRect().bottom - (innerHeight - 60);
    }, level);
    await settle(p);
    const control = await p.evaluate((s) => document.querySelector(s)!.getBoundingClientRect().toJSON() as DOMRect, level);
    expect(Math.round(control.bottom)).toBe(VIEWPORTS.small.height - 60);
    await p.click(level);
    await settle(p);
    const seen = await geometry(p);
    expect(seen, JSON.stringify(seen)).toMatchObject({ inside: true, scrolls: false });
    expect(seen.box.bottom).toBeLessThanOrEqual(control.top);
  });
});

describe("the language list's closed control", () => {
  const LANGUAGE = "select[aria-label='Recognition Language']";
  // WebKitGTK sends no change for its own steps of a closed list: the page hears only the
  // changes it sends itself.
  const withoutEngineChanges = (p: Page) =>
    p.evaluate(() => {
      for (const type of ["input", "change"])
        window.addEventListener(type, (event) => event.isTrusted && event.target instanceof HTMLSelectElement && event.stopImmediatePropagation(), true);
    });

  const ROWS: [string, string[], string, string][] = [
    ["auto", ["ArrowDown"], "sq", "Albanian"],
    ["sq", ["ArrowUp"], "auto", "Auto-Detect (slower)"],
    ["auto", ["ArrowDown", "ArrowUp"], "auto", "Auto-Detect (slower)"],
    // A stored language missing from the short list stands after the list's switch.
    ["cy", ["ArrowUp"], "auto", "Auto-Detect (slower)"],
    ["cy", ["ArrowDown"], "sq", "Albanian"],
  ];
  it.each(
    [true, false].flatMap((sendsChange) =>
      ROWS.map(([stored, keys, value, label]) => [sendsChange ? "sending its change" : "sending none", stored, keys, value, label] as const),
    ),
  )("an engine %s: from %s, %j shows a language", async (engine, stored, keys, value, label) => {
    page = await openSettings(harness, { path: "/?tab=model", answers: { get_settings: { ...SETTINGS, selected_language: stored } } });
    const p = page;
    await until(p, (s) => document.querySelector(s) !== null, LANGUAGE);
    if (engine === "sending none") await withoutEngineChanges(p);
    await p.focus(LANGUAGE);
    for (const key of keys) {
      await p.keyboard.press(key);
      await settle(p);
    }
    const shownValue = await p.$eval(LANGUAGE, (select) => {
      const s = select as HTMLSelectElement;
      return { value: s.value, label: s.selectedOptions[0]?.textContent };
    });
    expect(shownValue).toEqual({ value, label });
    expect((await shown(p, LANGUAGE)).open).toBe(false);
    const languages = (await sent(p)).filter(({ key }) => key === "selected_language");
    expect(languages.at(-1)?.value ?? stored).toBe(value);
  });
});
