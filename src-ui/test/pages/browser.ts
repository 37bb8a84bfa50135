import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { installFakeBridge, type FakeBridgeOptions } from "../fake-bridge";
import { startPageServer, type PageServer } from "./server";

export const DIST = resolve(import.meta.dirname, "../../dist");
const CHROMIUM = "/usr/bin/chromium";

export interface PageHarness {
  open(path: string, bridge: FakeBridgeOptions, options?: { clock?: boolean; viewport?: { width: number; height: number } }): Promise<Page>;
  close(): Promise<void>;
}

function collectViolations(): void {
  const seen: string[] = [];
  (window as unknown as { __policyViolations__: string[] }).__policyViolations__ = seen;
  document.addEventListener("securitypolicyviolation", (event) =>
    seen.push(`${event.violatedDirective} ${event.blockedURI}`),
  );
}

// The window card's entrance (0.8 s) ends as soon as it starts: every test looks at its end
// state, and would otherwise wait for it at its first click while the software renderer draws
// each of its frames.
function endWindowEntrance(): void {
  document.addEventListener(
    "animationstart",
    (event) => {
      if (event.animationName !== "fjordline-window-enter") return;
      for (const animation of (event.target as Element).getAnimations())
        if (animation instanceof CSSAnimation && animation.animationName === event.animationName) animation.finish();
    },
    true,
  );
}

// One Chromium with an empty profile and one page server for a test file.
export async function startHarness(): Promise<PageHarness> {
  const profile = mkdtempSync(join(tmpdir(), "velloran-pages-"));
  let server: PageServer | undefined;
  let context: BrowserContext | undefined;
  try {
    server = await startPageServer(DIST);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: CHROMIUM,
      headless: true,
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--no-first-run",
        // The Audio tab's meter hears Chromium's own test tone, with no prompt.
        "--use-fake-device-for-media-stream",
        "--use-fake-ui-for-media-stream",
      ],
    });
  } catch (error) {
    await context?.close();
    await server?.close();
    rmSync(profile, { recursive: true, force: true });
    throw error;
  }
  const origin = server.origin;
  return {
    async open(path, bridge, options = {}) {
      const page = await context!.newPage();
      if (options.viewport) await page.setViewportSize(options.viewport);
      if (options.clock) {
        // Paused: page time moves only when a test runs the clock.
        await page.clock.install({ time: 0 });
        await page.clock.pauseAt(1000);
      }
      await page.addInitScript(collectViolations);
      await page.addInitScript(endWindowEntrance);
      await page.addInitScript(installFakeBridge, bridge);
      await page.goto(origin + path);
      return page;
    },
    async close() {
      await context?.close();
      await server?.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Draws the page at that many device pixels to a CSS pixel, as GDK_SCALE does, at its size in CSS
// pixels. A later setViewportSize draws it at one again.
export async function scaleBy(page: Page, factor: number): Promise<void> {
  const size = page.viewportSize()!;
  const session = await page.context().newCDPSession(page);
  await session.send("Emulation.setDeviceMetricsOverride", { ...size, deviceScaleFactor: factor, mobile: false });
  await page.waitForFunction((f) => devicePixelRatio === f, factor, { timeout: 10_000 });
}

export async function policyViolations(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __policyViolations__: string[] }).__policyViolations__);
}

export function emit(page: Page, event: string, payload?: unknown): Promise<number> {
  return page.evaluate(([name, value]) => window.__fakeBridge__!.emit(name as string, value), [event, payload] as const);
}

export function callsOf(page: Page, cmd: string) {
  return page.evaluate((name) => window.__fakeBridge__!.callsOf(name), cmd);
}

// Lets the page's own queued tasks run (renders and effects), in order behind anything
// already queued; the page's timers stay under the test's clock.
export function settle(page: Page): Promise<void> {
  return page.evaluate(
    () =>
      new Promise<void>((done) => {
        const hop = (left: number) => {
          if (left === 0) return done();
          const channel = new MessageChannel();
          channel.port1.onmessage = () => hop(left - 1);
          channel.port2.postMessage(null);
        };
        hop(3);
      }),
  );
}

// Ends every running transition, so computed styles show their end values; endless
// animations keep running.
export function finishAnimations(page: Page): Promise<void> {
  return page.evaluate(() =>
    document.getAnimations().forEach((animation) => {
      if (animation instanceof CSSTransition) animation.finish();
    }),
  );
}

type TransitionSeen = [property: string, durationMs: number, easing: string];

// Records every transition that starts on the element from now on, with the duration and
// easing its style gives it. Unlike getAnimations(), the record keeps a transition that a slow
// machine let run to its end before the test looked. The returned call waits for the first.
export async function recordTransitions(page: Page, selector: string): Promise<() => Promise<TransitionSeen[]>> {
  await page.evaluate((target) => {
    const element = document.querySelector<HTMLElement>(target)!;
    const seen: TransitionSeen[] = [];
    (window as unknown as { __transitions__: TransitionSeen[] }).__transitions__ = seen;
    // A style list's items, split at the commas outside parentheses.
    const items = (list: string) => list.split(/,(?![^(]*\))/).map((item) => item.trim());
    element.addEventListener("transitionrun", (event) => {
      if (event.target !== element) return;
      const style = getComputedStyle(element);
      const properties = items(style.transitionProperty);
      const at = Math.max(0, properties.indexOf(event.propertyName));
      const pick = (list: string) => {
        const values = items(list);
        return values[at % values.length];
      };
      seen.push([event.propertyName, parseFloat(pick(style.transitionDuration)) * 1000, pick(style.transitionTimingFunction)]);
    });
  }, selector);
  return async () => {
    await until(page, () => (window as unknown as { __transitions__: TransitionSeen[] }).__transitions__.length > 0);
    return page.evaluate(() => (window as unknown as { __transitions__: TransitionSeen[] }).__transitions__);
  };
}

export function until<A>(page: Page, predicate: (arg: A) => boolean, arg?: A): Promise<unknown> {
  return page.waitForFunction(predicate as (arg: unknown) => boolean, arg, { polling: 20, timeout: 10_000 });
}
