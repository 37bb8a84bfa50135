// Drives the overlay and tooltip pages with 200 "mic-level" events a second for 10 s in
// Chromium and prints the script time per display frame and the layouts the updates caused.
// Targets: under 1 ms of script a frame; no layout from the tooltip's level updates.
// The script time includes the in-page sender and the fake bridge, so it is an upper bound.
// Run: cd src-ui && npm run build && npm run bench:pages
import { startHarness } from "../../src-ui/test/pages/browser";

const EVENTS_PER_SECOND = 200;
const SECONDS = 10;

interface Metrics {
  ScriptDuration: number;
  LayoutCount: number;
  RecalcStyleCount: number;
}

async function measure(path: string, label: string, ready: string, harness: Awaited<ReturnType<typeof startHarness>>) {
  const page = await harness.open(path, { label });
  await page.waitForFunction(() => window.__fakeBridge__!.listenerCount("mic-level") === 1);
  if (label === "overlay") await page.evaluate(() => window.__fakeBridge__!.emit("show-overlay", "recording"));
  await page.waitForFunction((selector) => document.querySelector(selector) !== null, ready);
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable");
  const read = async (): Promise<Metrics> => {
    const { metrics } = await cdp.send("Performance.getMetrics");
    const value = (name: string) => metrics.find((m) => m.name === name)?.value ?? 0;
    return { ScriptDuration: value("ScriptDuration"), LayoutCount: value("LayoutCount"), RecalcStyleCount: value("RecalcStyleCount") };
  };
  const before = await read();
  const frames = await page.evaluate(
    ([rate, seconds]) =>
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
            window.__fakeBridge__!.emit("mic-level", [0.8 * level, 1.1 * level, 1.4 * level, 1.1 * level, 0.8 * level].map((v) => Math.min(1, v)));
          }
          if (sent >= total) {
            clearInterval(timer);
            running = false;
            requestAnimationFrame(() => done(frameCount));
          }
        }, 5);
      }),
    [EVENTS_PER_SECOND, SECONDS] as const,
  );
  const after = await read();
  const scriptMs = (after.ScriptDuration - before.ScriptDuration) * 1000;
  console.log(
    `${label}: ${EVENTS_PER_SECOND * SECONDS} events, ${frames} frames, ` +
      `script ${(scriptMs / Math.max(1, frames)).toFixed(3)} ms/frame (target < 1), ` +
      `layouts ${after.LayoutCount - before.LayoutCount}, style recalcs ${after.RecalcStyleCount - before.RecalcStyleCount}`,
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
