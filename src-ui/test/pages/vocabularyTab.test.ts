import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { callsOf, emit, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { SETTINGS, openSettings, text } from "./settingsPage";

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

async function openVocabulary(words: string[], failures: Record<string, string> = {}): Promise<Page> {
  page = await openSettings(harness, {
    path: "/?tab=vocabulary",
    answers: {
      get_settings: { ...SETTINGS, custom_words: words },
      add_custom_word: null,
      remove_custom_word: null,
      update_custom_words: null,
    },
    failures,
  });
  await until(page, () => document.querySelector("input[placeholder='Enter a word or phrase']") !== null);
  return page;
}

const chips = (p: Page) => p.evaluate(() => [...document.querySelectorAll("[data-word]")].map((chip) => chip.getAttribute("data-word")));
const notice = (p: Page) => text(p, "[data-error-box]");
const sent = async (p: Page) =>
  (await p.evaluate(() => window.__fakeBridge__!.calls))
    .filter(({ cmd }) => cmd.endsWith("custom_word") || cmd === "update_custom_words")
    .map(({ cmd, args }) => ({ cmd, args }));

async function typeWord(p: Page, word: string): Promise<void> {
  await p.fill("input[placeholder='Enter a word or phrase']", word);
  await p.press("input[placeholder='Enter a word or phrase']", "Enter");
  await settle(p);
}

async function importText(p: Page, pasted: string): Promise<void> {
  await p.click("text=Import List");
  await p.fill("textarea", pasted);
  await p.click("[data-import-panel] >> text=Import");
  await settle(p);
}

describe("vocabulary tab", () => {
  const cases: {
    name: string;
    list: string[];
    act: (p: Page) => Promise<void>;
    commands: unknown[];
    notice: string | null;
    chips?: string[];
    failures?: Record<string, string>;
  }[] = [
    { name: "a 50-unit word is sent", list: [], act: (p) => typeWord(p, "a".repeat(50)), commands: [{ cmd: "add_custom_word", args: { word: "a".repeat(50) } }], notice: null, chips: ["a".repeat(50)] },
    { name: "a 51-unit word is refused", list: [], act: (p) => typeWord(p, "a".repeat(51)), commands: [], notice: "Word cannot exceed 50 characters" },
    { name: "blanks around are trimmed", list: [], act: (p) => typeWord(p, "  gRPC  "), commands: [{ cmd: "add_custom_word", args: { word: "gRPC" } }], notice: null, chips: ["gRPC"] },
    { name: "an exact repeat is refused", list: ["Kafka"], act: (p) => typeWord(p, "Kafka"), commands: [], notice: "Word already exists in vocabulary" },
    { name: "another case is sent", list: ["Kafka"], act: (p) => typeWord(p, "kafka"), commands: [{ cmd: "add_custom_word", args: { word: "kafka" } }], notice: null },
    {
      name: "a refused add shows the command's text",
      list: [],
      act: (p) => typeWord(p, "x<y"),
      failures: { add_custom_word: "Word contains invalid characters" },
      commands: [{ cmd: "add_custom_word", args: { word: "x<y" } }],
      notice: "Word contains invalid characters",
      chips: [],
    },
    {
      name: "a click on a chip removes it",
      list: ["alpha", "beta"],
      act: async (p) => {
        await p.click("[data-word='alpha']");
        await settle(p);
      },
      commands: [{ cmd: "remove_custom_word", args: { word: "alpha" } }],
      notice: null,
      chips: ["beta"],
    },
    {
      name: "an import merges after the held list",
      list: ["alpha"],
      act: (p) => importText(p, "alpha\nbeta\r\nbeta,,gamma"),
      commands: [{ cmd: "update_custom_words", args: { words: ["alpha", "beta", "gamma"] } }],
      notice: null,
      chips: ["alpha", "beta", "gamma"],
    },
    { name: "an import of separators only", list: [], act: (p) => importText(p, ",\n,,\n"), commands: [], notice: "No valid words to import" },
    { name: "an import of long pieces only", list: [], act: (p) => importText(p, "z".repeat(51)), commands: [], notice: "No valid words to import" },
  ];

  it.each(cases)("$name", async ({ list, act, commands, notice: shown, chips: after, failures }) => {
    const p = await openVocabulary(list, failures);
    await act(p);
    expect(await sent(p)).toEqual(commands);
    expect(await notice(p)).toBe(shown);
    if (after) expect(await chips(p)).toEqual(after);
  });

  it("counts the words and follows the stored list", async () => {
    const p = await openVocabulary(["one"]);
    expect(await text(p, "[data-word-count]")).toBe("1 word in vocabulary");
    await emit(p, "settings-changed", { ...SETTINGS, custom_words: ["one", "two", "three"] });
    await until(p, () => document.querySelectorAll("[data-word]").length === 3);
    expect(await text(p, "[data-word-count]")).toBe("3 words in vocabulary");
  });

  it("keeps a failed import's text after Cancel", async () => {
    const p = await openVocabulary([], { update_custom_words: "Failed to save settings: disk full" });
    await importText(p, "alpha");
    expect(await notice(p)).toBe("Failed to save settings: disk full");
    expect(await p.inputValue("textarea")).toBe("alpha");
    await p.click("[data-import-panel] >> text=Cancel");
    await settle(p);
    expect(await p.$("textarea")).toBeNull();
    expect(await notice(p)).toBe("Failed to save settings: disk full");
  });

  it("exports the list to the clipboard", async () => {
    const p = await openVocabulary(["a", "b", "c"]);
    await p.context().grantPermissions(["clipboard-read", "clipboard-write"]);
    await p.click("text=Export to Clipboard");
    await settle(p);
    expect(await p.evaluate(() => navigator.clipboard.readText())).toBe("a, b, c");
    expect(await callsOf(p, "update_custom_words")).toEqual([]);
  });
});
