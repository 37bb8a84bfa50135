import type { Page } from "playwright-core";
import { settle, until, type PageHarness } from "./browser";
import { MODELS, SETTINGS, binding, openSettings } from "./settingsPage";

// Every settings tab and onboarding step with content a real user has, for the layout
// check and the screenshot script.

export interface Viewport {
  width: number;
  height: number;
}

export const WINDOW: Viewport = { width: 788, height: 568 };
export const VIEWPORTS: Record<string, Viewport> = { window: WINDOW, small: { width: 640, height: 480 }, large: { width: 1280, height: 900 } };

const LONG_TEXT =
  "Let's move the planning meeting to Friday and ask the team to bring their notes on the quarterly review, " +
  "including the numbers from https://reports.example.com/quarterly/2026/q4/summary-with-a-very-long-address-that-does-not-break";

export const HISTORY = Array.from({ length: 6 }, (_, i) => ({
  id: 60 - i,
  text: i % 2 === 0 ? LONG_TEXT : `Short note ${i}`,
  timestamp: `2026-12-15T16:4${i}:00+00:00`,
  audio_file_path: `/data/recordings/${60 - i}.ogg`,
  duration_ms: 62_000 + i * 1000,
  language: i === 0 ? "de" : null,
  saved: false,
  window_title: i < 3 ? "Quarterly review notes - Text Editor with a long window title" : null,
  process_name: i < 3 ? "editor" : null,
  browser_url: null,
}));

export const WORDS = ["Velloran", "Kubernetes", "PostgreSQL", "Anneliese", "Thessaloniki", "microservice", "OAuth", "TypeScript"];
export const ARCHIVE = "/home/someone-with-a-long-name/.local/share/velloran/diagnostics/velloran-diagnostics-2026-12-15_16-40-12.zip";
const MODEL_PATHS: Record<string, string> = { Small: "/data/models/ggml-small-q5_1.bin", Turbo: "/data/models/ggml-large-v3-turbo-q5_0.bin" };

export const TAB_KEYS = ["general", "model", "audio", "history", "vocabulary", "advanced", "diagnostics"] as const;
export const STEP_KEYS = ["welcome", "permissions", "model", "language", "hotkey", "complete"] as const;

export interface View {
  name: string;
  open(harness: PageHarness, viewport: Viewport): Promise<Page>;
}

// Device names as long as some sound servers give them.
export const MICROPHONES = [
  { name: "Family 17h/19h HD Audio Controller Analog Stereo", is_default: true },
  { name: "USB Conference Microphone with Echo Cancellation - Mono", is_default: false },
];

async function openTab(harness: PageHarness, tab: string, viewport: Viewport, failures: Record<string, string> = {}): Promise<Page> {
  const page = await openSettings(harness, {
    path: `/?tab=${tab}`,
    failures,
    answers: {
      list_microphones: MICROPHONES,
      get_settings: { ...SETTINGS, custom_words: WORDS, model_path: MODEL_PATHS.Small },
      get_history: HISTORY,
      clear_history: HISTORY.length,
      export_diagnostics_bundle: ARCHIVE,
      open_log_directory: null,
      add_custom_word: null,
      remove_custom_word: null,
      update_custom_words: null,
    },
  });
  await page.setViewportSize(viewport);
  await until(page, (key) => document.querySelector(`[data-tab-content="${key}"] .fjordline-tile`) !== null, tab);
  if (tab === "history" && !failures.get_history) await until(page, () => document.querySelector("[data-history-entry]") !== null);
  if (tab === "diagnostics") {
    await page.click('button:text-is("Export ZIP")');
    await until(page, () => document.querySelector("[data-archive-path]") !== null);
  }
  await settle(page);
  return page;
}

async function openStep(
  harness: PageHarness,
  step: string,
  viewport: Viewport,
  bridge: { answers?: Record<string, unknown>; failures?: Record<string, string> } = {},
): Promise<Page> {
  const page = await harness.open(
    "/onboarding.html",
    {
      label: "onboarding",
      answers: {
        get_settings: { ...SETTINGS, onboarding_completed: false, model_path: null },
        check_permissions: [],
        get_available_models: MODELS,
        get_model_path: MODEL_PATHS.Small,
        update_setting: null,
        download_model: null,
        suspend_binding: null,
        resume_binding: null,
        change_binding: binding("ctrl+shift+a"),
        "plugin:window|close": null,
        "plugin:window|minimize": null,
        ...bridge.answers,
      },
      failures: bridge.failures,
    },
    { viewport },
  );
  const current = (key: string) => until(page, (k) => document.querySelector("[data-step]")?.getAttribute("data-step") === k, key);
  await current("welcome");
  if (step !== "welcome") {
    await page.click('button:text-is("Start Setup")');
    for (const key of STEP_KEYS.slice(1)) {
      await current(key);
      if (key === step) break;
      await until(page, () => [...document.querySelectorAll("button")].some((b) => b.textContent?.trim() === "Continue" && !b.disabled));
      await page.click('button:text-is("Continue")');
    }
  }
  await settle(page);
  return page;
}

export const VIEWS: readonly View[] = [
  ...TAB_KEYS.map((tab) => ({ name: `settings-${tab}`, open: (h: PageHarness, v: Viewport) => openTab(h, tab, v) })),
  // The tabs whose list could not be read.
  ...(
    [
      ["model", { get_available_models: "Failed to read the model catalogue" }],
      ["history", { get_history: "Failed to get history: disk I/O error" }],
    ] as const
  ).map(([tab, failures]) => ({ name: `settings-${tab}-failed`, open: (h: PageHarness, v: Viewport) => openTab(h, tab, v, failures) })),
  {
    name: "settings-advanced-refused",
    open: async (h: PageHarness, v: Viewport) => {
      const page = await openTab(h, "advanced", v, { update_setting: "history_retention_days must be between 1 and 365" });
      await page.fill("input[aria-label='History Retention']", "400");
      await page.press("input[aria-label='History Retention']", "Enter");
      await until(page, () => document.querySelector("[data-refusal]") !== null);
      return page;
    },
  },
  ...STEP_KEYS.map((step) => ({ name: `onboarding-${step}`, open: (h: PageHarness, v: Viewport) => openStep(h, step, v) })),
  {
    name: "onboarding-model-failed",
    open: async (h: PageHarness, v: Viewport) => {
      const page = await openStep(h, "model", v, {
        answers: { get_model_path: MODEL_PATHS.Turbo },
        failures: { download_model: "Failed to create models directory: Permission denied (os error 13)" },
      });
      await page.click("[data-model='Turbo'] >> text=Download");
      await until(page, () => document.querySelector("[data-ways-on]")?.textContent?.includes("/data/models/") === true);
      await settle(page);
      return page;
    },
  },
];

// The window card's entrance animation scales it; measurements wait for its end.
export async function finishEntrance(page: Page): Promise<void> {
  await page.evaluate(() => document.getAnimations().forEach((animation) => animation.effect?.getTiming().iterations !== Infinity && animation.finish()));
  await settle(page);
}
