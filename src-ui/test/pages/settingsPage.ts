import type { Page } from "playwright-core";
import type { FakeBridgeOptions, ScriptedOutcome } from "../fake-bridge";
import { settle, until, type PageHarness } from "./browser";

export const SETTINGS = {
  hotkey: "RightCtrl",
  recording_mode: "push_to_talk",
  selected_microphone: null,
  model_path: null,
  selected_model: "small",
  paste_method: "smart",
  clipboard_handling: "dont_modify",
  selected_language: "auto",
  onboarding_completed: true,
  autostart: true,
  start_hidden: true,
  check_updates: true,
  history_retention_days: 30,
  logging_level: "info",
  hardware_acceleration_mode: "auto",
  mute_while_recording: true,
  silence_gate_level: 28,
  context_awareness_enabled: false,
  custom_words: [],
};

export const MODELS = [
  { id: "Small", name: "Small (190MB, recommended)", size_mb: 190, filename: "ggml-small-q5_1.bin", url: "https://models.test/small.bin", downloaded: true },
  { id: "Turbo", name: "Turbo (574MB, maximum quality)", size_mb: 574, filename: "ggml-large-v3-turbo-q5_0.bin", url: "https://models.test/turbo.bin", downloaded: false },
];

export const binding = (current: string) => ({
  success: true,
  binding: { id: "main", current_binding: current, default_binding: "RightCtrl" },
  error: null,
});

export const ANSWERS: Record<string, unknown> = {
  get_settings: SETTINGS,
  get_platform: "windows",
  get_portable_mode: false,
  list_microphones: [{ name: "Built-in Microphone", is_default: true }],
  check_permissions: [],
  get_available_models: MODELS,
  get_selected_model: "Small",
  get_app_version: "1.0.15",
  get_available_update: null,
  get_autostart_enabled: true,
  update_setting: null,
  set_selected_model: null,
  change_recording_mode: null,
  suspend_binding: null,
  resume_binding: null,
  change_binding: binding("ctrl+shift+a"),
  reset_binding: binding("RightCtrl"),
  check_for_updates_now: null,
  clear_available_update: null,
  download_model: null,
  "plugin:window|start_dragging": null,
  "plugin:window|minimize": null,
  "plugin:window|hide": null,
  "plugin:process|restart": null,
  "plugin:updater|check": null,
  "plugin:updater|download_and_install": null,
};

export interface SettingsOpen {
  path?: string;
  answers?: Record<string, unknown>;
  failures?: Record<string, string>;
  delays?: Record<string, number>;
  scripts?: Record<string, ScriptedOutcome[]>;
  clock?: boolean;
}

// Opens the settings page and waits until the initial load has drawn the frame.
export async function openSettings(harness: PageHarness, options: SettingsOpen = {}): Promise<Page> {
  const bridge: FakeBridgeOptions = {
    label: "settings",
    answers: { ...ANSWERS, ...options.answers },
    failures: options.failures,
    delays: options.delays,
    scripts: options.scripts,
  };
  const page = await harness.open(options.path ?? "/", bridge, { clock: options.clock, viewport: { width: 788, height: 568 } });
  await until(page, () => document.querySelector(".nav-item") !== null && window.__fakeBridge__!.listenerCount("settings-changed") > 0);
  await settle(page);
  return page;
}

export async function activeTab(page: Page): Promise<string | null> {
  return page.evaluate(() => document.querySelector(".nav-item.active")?.getAttribute("data-tab") ?? null);
}

export async function selectTab(page: Page, key: string): Promise<void> {
  await page.click(`.nav-item[data-tab="${key}"]`);
  await settle(page);
}

export function fake(page: Page) {
  return {
    answer: (cmd: string, value: unknown) => page.evaluate(([c, v]) => window.__fakeBridge__!.answer(c as string, v), [cmd, value] as const),
    fail: (cmd: string, text: string) => page.evaluate(([c, t]) => window.__fakeBridge__!.fail(c, t), [cmd, text] as const),
    delay: (cmd: string, ms: number) => page.evaluate(([c, m]) => window.__fakeBridge__!.delay(c as string, m as number), [cmd, ms] as const),
    hold: (cmd: string) => page.evaluate((c) => window.__fakeBridge__!.hold(c), cmd),
    release: (cmd: string) => page.evaluate((c) => window.__fakeBridge__!.release(c), cmd),
    script: (cmd: string, outcomes: ScriptedOutcome[]) =>
      page.evaluate(([c, o]) => window.__fakeBridge__!.script(c as string, o as ScriptedOutcome[]), [cmd, outcomes] as const),
    sendChannel: (id: number, message: unknown) => page.evaluate(([i, m]) => window.__fakeBridge__!.sendChannel(i as number, m), [id, message] as const),
  };
}

export const text = (page: Page, selector: string) =>
  page.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
