import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { openSettings, selectTab, text } from "./settingsPage";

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

// Entries newest first, ids counting down from `newest`.
function entries(count: number, newest = count): unknown[] {
  return Array.from({ length: count }, (_, i) => ({
    id: newest - i,
    text: `dictation ${newest - i}`,
    timestamp: "2026-12-15T16:40:00+00:00",
    duration_ms: 62_000,
    language: i === 0 ? "de" : null,
    window_title: i === 0 ? "Notes" : null,
    process_name: i === 0 ? "editor" : null,
  }));
}

type Outcome = { value: unknown } | { failure: string };

async function openHistory(pages: Outcome[], options: { clock?: boolean } = {}): Promise<Page> {
  page = await openSettings(harness, {
    path: "/?tab=history",
    answers: { get_history: [], clear_history: 0 },
    scripts: { get_history: pages },
    clock: options.clock,
  });
  await until(page, () => document.querySelector("[data-history-entry], [data-history-empty], [data-history-error]") !== null);
  return page;
}

const cards = (p: Page) => p.evaluate(() => [...document.querySelectorAll("[data-history-entry]")].map((card) => Number(card.getAttribute("data-history-entry"))));
const button = (p: Page, label: string) => p.$(`button:text-is("${label}")`);
const historyCalls = async (p: Page) => (await callsOf(p, "get_history")).map(({ args }) => args);

async function scrollContent(p: Page, top: number): Promise<void> {
  await p.evaluate((y) => {
    const viewport = document.querySelector<HTMLElement>(".main-content [data-scroll-area-viewport]")!;
    viewport.scrollTop = y;
    viewport.dispatchEvent(new Event("scroll"));
  }, top);
  await settle(p);
}

describe("history tab", () => {
  it("pages by fifty and stops after a short page", async () => {
    const p = await openHistory([{ value: entries(50, 60) }, { value: entries(10, 10) }]);
    expect((await cards(p)).length).toBe(50);
    await (await button(p, "Load Older"))!.click();
    await until(p, () => document.querySelectorAll("[data-history-entry]").length === 60);
    expect(await button(p, "Load Older")).toBeNull();
    expect(await historyCalls(p)).toEqual([{ limit: 50, offset: 0 }, { limit: 50, offset: 50 }]);
  });

  it("offers no older page under fifty entries", async () => {
    const p = await openHistory([{ value: entries(49) }]);
    expect((await cards(p)).length).toBe(49);
    expect(await button(p, "Load Older")).toBeNull();
  });

  it("writes the meta line and footer only from what an entry has", async () => {
    const p = await openHistory([{ value: entries(2) }]);
    const metas = await p.evaluate(() => [...document.querySelectorAll("[data-history-meta]")].map((meta) => meta.textContent));
    expect(metas[0]).toMatch(/ • 1m 2s • DE$/);
    expect(metas[1]).toMatch(/ • 1m 2s$/);
    expect(await p.evaluate(() => document.querySelectorAll("[data-history-footer]").length)).toBe(1);
    expect(await text(p, "[data-history-footer]")).toBe("Window:NotesApp:editor");
  });

  it("shows a dictated line break as a line break", async () => {
    const [entry] = entries(1) as Record<string, unknown>[];
    const p = await openHistory([{ value: [{ ...entry, text: "Dear Ana,\nthe figures are in." }] }]);
    expect(await p.evaluate(() => document.querySelector<HTMLElement>("[data-history-text]")!.innerText)).toBe(
      "Dear Ana,\nthe figures are in.",
    );
  });

  it("appends an older page without the entries it already shows", async () => {
    // Two dictations arrived while scrolled down: the second page starts with two rows held.
    const p = await openHistory([{ value: entries(50, 50) }, { value: entries(50, 2) }]);
    await scrollContent(p, 200);
    await emit(p, "history-updated");
    await emit(p, "history-updated");
    await settle(p);
    await (await button(p, "Load Older"))!.click();
    await until(p, () => !document.querySelector("button")?.textContent?.includes("Loading"));
    await settle(p);
    const ids = await cards(p);
    expect(new Set(ids).size).toBe(ids.length);
    expect(ids.length).toBe(98);
    expect(ids.at(-1)).toBe(-47);
    // A full page came back, so another may exist.
    expect(await button(p, "Load Older")).not.toBeNull();
  });

  it("announces new entries when scrolled down and reloads at the top", async () => {
    const p = await openHistory([{ value: entries(50) }, { value: entries(50, 52) }, { value: entries(50, 53) }]);
    await scrollContent(p, 200);
    await emit(p, "history-updated");
    await emit(p, "history-updated");
    await settle(p);
    expect(await text(p, "[data-new-entries] .name")).toBe("New entries: 2");
    expect((await historyCalls(p)).length).toBe(1);
    await (await button(p, "Show"))!.click();
    await until(p, () => document.querySelector("[data-history-entry]")?.getAttribute("data-history-entry") === "52");
    expect(await p.evaluate(() => document.querySelector(".main-content [data-scroll-area-viewport]")!.scrollTop)).toBe(0);
    expect(await p.$("[data-new-entries]")).toBeNull();

    await emit(p, "history-updated");
    await until(p, () => document.querySelector("[data-history-entry]")?.getAttribute("data-history-entry") === "53");
    expect(await p.$("[data-new-entries]")).toBeNull();
  });

  it.each([
    ["a little", 200],
    ["to the end", 1e6],
  ])("keeps the notice in view, over the entries, when scrolled down %s", async (_, top) => {
    const p = await openHistory([{ value: entries(50) }, { value: entries(50, 51) }]);
    await scrollContent(p, top);
    await emit(p, "history-updated");
    await settle(p);
    const seen = await p.evaluate(() => {
      const viewport = document.querySelector<HTMLElement>(".main-content [data-scroll-area-viewport]")!;
      const view = viewport.getBoundingClientRect();
      const notice = document.querySelector("[data-new-entries]")!.getBoundingClientRect();
      const middle = document.elementFromPoint(notice.left + notice.width / 2, notice.top + notice.height / 2);
      return {
        scrolled: viewport.scrollTop > 8,
        inView: notice.top >= view.top && notice.bottom <= view.bottom,
        onTop: middle?.closest("[data-new-entries]") !== null,
      };
    });
    expect(seen).toEqual({ scrolled: true, inView: true, onTop: true });
    await (await button(p, "Show"))!.click();
    await until(p, () => document.querySelector("[data-history-entry]")?.getAttribute("data-history-entry") === "51");
  });

  it("reloads on an update that comes before the scroll to the top after Show", async () => {
    const p = await openHistory([{ value: entries(50) }, { value: entries(50, 52) }, { value: entries(50, 53) }]);
    await scrollContent(p, 200);
    await emit(p, "history-updated");
    await settle(p);
    // In one task, so the viewport's scroll event cannot come in between.
    await p.evaluate(() => {
      [...document.querySelectorAll("button")].find((b) => b.textContent === "Show")!.click();
      window.__fakeBridge__!.emit("history-updated");
    });
    await until(p, () => document.querySelector("[data-history-entry]")?.getAttribute("data-history-entry") === "53");
    expect(await p.$("[data-new-entries]")).toBeNull();
  });

  it("clears only on a second click within five seconds", async () => {
    const p = await openHistory([{ value: entries(3) }], { clock: true });
    await (await button(p, "Clear History"))!.click();
    await settle(p);
    expect(await button(p, "Confirm Clear")).not.toBeNull();
    await p.clock.runFor(5000);
    await settle(p);
    expect(await button(p, "Clear History")).not.toBeNull();
    expect(await callsOf(p, "clear_history")).toEqual([]);

    await (await button(p, "Clear History"))!.click();
    await settle(p);
    await (await button(p, "Confirm Clear"))!.click();
    await until(p, () => document.querySelector("[data-history-empty]") !== null);
    expect((await callsOf(p, "clear_history")).length).toBe(1);
  });

  it("shows a failed load and comes back through Retry Loading", async () => {
    const p = await openHistory([{ failure: "Failed to get history: disk I/O error" }, { value: entries(1) }]);
    expect(await text(p, "[data-history-error]")).toBe("Failed to load history entries from disk.");
    await (await button(p, "Retry Loading"))!.click();
    await until(p, () => document.querySelector("[data-history-entry]") !== null);
  });

  it("starts again from the first page when shown again", async () => {
    const p = await openHistory([{ value: entries(50, 60) }, { value: entries(10, 10) }, { value: entries(50, 61) }]);
    await (await button(p, "Load Older"))!.click();
    await until(p, () => document.querySelectorAll("[data-history-entry]").length === 60);
    await scrollContent(p, 200);
    await emit(p, "history-updated");
    await selectTab(p, "general");
    await selectTab(p, "history");
    await until(p, () => document.querySelector("[data-history-entry]")?.getAttribute("data-history-entry") === "61");
    expect((await cards(p)).length).toBe(50);
    expect(await p.$("[data-new-entries]")).toBeNull();
  });

  it("shows the check mark for two seconds even when the clipboard refuses", async () => {
    const p = await openHistory([{ value: entries(1) }], { clock: true });
    await p.evaluate(() => {
      navigator.clipboard.writeText = () => Promise.reject(new Error("denied"));
    });
    await p.click("button[title='Copy to clipboard']");
    await settle(p);
    expect(await p.$("[data-copied]")).not.toBeNull();
    await p.clock.runFor(1999);
    await settle(p);
    expect(await p.$("[data-copied]")).not.toBeNull();
    await p.clock.runFor(1);
    await settle(p);
    expect(await p.$("[data-copied]")).toBeNull();
  });
});
