import { mkdirSync } from "node:fs";
import { join, resolve } from "node:path";
import { startHarness } from "../pages/browser";
import { VIEWS, WINDOW, finishEntrance } from "../pages/views";

// Writes one PNG per settings tab and onboarding step at the window's own size, for review.
const target = process.argv.slice(2).find((arg) => arg !== "--");
if (!target) {
  console.error("usage: npm run shots -- <folder>");
  process.exit(2);
}
const folder = resolve(target);
mkdirSync(folder, { recursive: true });

const harness = await startHarness();
try {
  for (const view of VIEWS) {
    const page = await view.open(harness, WINDOW);
    await finishEntrance(page);
    const file = join(folder, `${view.name}.png`);
    await page.screenshot({ path: file });
    await page.close();
    console.log(file);
  }
} finally {
  await harness.close();
}
