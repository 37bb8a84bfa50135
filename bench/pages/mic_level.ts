// Drives the overlay and tooltip pages with 200 "mic-level" events a second for 10 s in
// Chromium and prints the script time per display frame and the layouts the updates caused.
// Targets: under 1 ms of script a frame; no layout from the tooltip's level updates.
// The in-page sender and the fake bridge cost script time of their own, so each page first
// gets the same events under a name only a no-op listener hears; the page's own share is
// the difference between the two runs.
// Run: cd src-ui && npm run build && npm run bench:pages
import { startHarness, type PageHarness } from "../../src-ui/test/pages/browser";

const EVENTS_PER_SECOND = 200;
const SECONDS = 10;
const REFERENCE_EVENT = "mic-level-reference";

type Page = Awaited<ReturnType<PageHarness["open"]>>;

interface Run {
  frames: number;
  scriptMs: number;
  layouts: number;
  styleRecalcs: number;
}

// Sends the events under this name from inside the page and counts the display frames.
async function drive(page: Page, event: string): Promise<Run> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const read = async () => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const value = (name: string) => metrics.find((m) => m.name === name)?.value ?? 0;
    return { script: value("ScriptDuration"), layouts: value("LayoutCount"), recalcs: value("RecalcStyleCount") };
  };
  const before = await read();
  const frames = await page.evaluate(
    ([name, rate, seconds]) =>
      new Promise<number>((done) => {
        let frameCount = 0;
        let running = true;
        const countFrame = () => {
          frameCount++;
          if (running) requestAnimationFrame(countFrame);
        };
        requestAnimationFrame(countFrame);
        let sent = 0;
        const total = rate * seconds;
        const started = performance.now();
        const timer = setInterval(() => {
          const due = Math.min(total, Math.floor(((performance.now() - started) / 1000) * rate));
          for (; sent < due; sent++) {
            const level = 0.5 + 0.45 * Math.sin(sent / 7);
            window.__fakeBridge__!.emit(name, [0.8 * level, 1.1 * level, 1.4 * level, 1.1 * level, 0.8 * level].map((v) => Math.min(1, v)));
          }
          if (sent >= total) {
            clearInterval(timer);
            running = false;
            requestAnimationFrame(() => done(frameCount));
          }
        }, 5);
      }),
    [event, EVENTS_PER_SECOND, SECONDS] as const,
  );
  const after = await read();
  await cdp.detach();
  return {
    frames,
    scriptMs: (after.script - before.script) * 1000,
    layouts: after.layouts - before.layouts,
    styleRecalcs: after.recalcs - before.recalcs,
  };
}

const perFrame = (run: Run) => run.scriptMs / Math.max(1, run.frames);

async function measure(path: string, label: string, ready: string, harness: PageHarness) {
  const page = await harness.open(path, { label });
  await page.waitForFunction(() => window.__fakeBridge__!.listenerCount("mic-level") === 1);
  if (label === "overlay") await page.evaluate(() => window.__fakeBridge__!.emit("show-overlay", "recording"));
  await page.waitForFunction((selector) => document.querySelector(selector) !== null, ready);
  await page.evaluate((name) => window.__VELLORAN__!.listen(name, () => {}), REFERENCE_EVENT);
  const reference = await drive(page, REFERENCE_EVENT);
  const levels = await drive(page, "mic-level");
  const own = perFrame(levels) - perFrame(reference);
  console.log(
    `${label}: ${EVENTS_PER_SECOND * SECONDS} events, ${levels.frames} frames, ` +
      `page script ${own.toFixed(3)} ms/frame (target < 1; ${perFrame(levels).toFixed(3)} with the sender, ` +
      `${perFrame(reference).toFixed(3)} for the sender alone), ` +
      `layouts ${levels.layouts} (${reference.layouts} for the sender alone), style recalcs ${levels.styleRecalcs}`,
  );
  await page.close();
}

const harness = await startHarness();
try {
  await measure("/overlay.html", "overlay", ".recording-overlay.fade-in", harness);
  await measure("/tooltip.html", "tooltip", "#shape", harness);
} finally {
  await harness.close();
}
