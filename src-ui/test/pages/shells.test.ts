import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DIST, policyViolations, settle, startHarness, until, type PageHarness } from "./browser";
import { assetKeys } from "./policy";

const HASHED = /^\/assets\/([A-Za-z]+(?:-[a-z]+)*)-[A-Za-z0-9_-]{8}\.(js|css)$/;

function chunkNames(): Map<string, string> {
  const names = new Map<string, string>();
  for (const key of assetKeys(DIST)) {
    const match = HASHED.exec(key);
    if (match) names.set(key, `${match[1]}.${match[2]}`);
  }
  return names;
}

function headOrder(shell: string): string[] {
  const html = readFileSync(join(DIST, shell), "utf8");
  const head = html.slice(0, html.indexOf("</head>"));
  return [...head.matchAll(/<(script|link rel="(?:modulepreload|stylesheet)")[^>]*?(?:src|href)="([^"]+)"/g)].map(
    ([, kind, path]) => `${kind.startsWith("script") ? "entry" : kind.includes("modulepreload") ? "preload" : "sheet"} ${chunkNames().get(path) ?? path}`,
  );
}

describe("the built front end", () => {
  it("holds the shells and one file per chunk under hashed names", () => {
    const names = [...chunkNames().values()].sort();
    expect(names).toEqual(
      [
        "main.js", "onboarding.js", "overlay.js", "tooltip.js", "Fjordline.js", "PerformanceMonitor.js",
        "globals.js", "ui-vendor.js", "view-vendor.js", "bridge-vendor.js", "modulepreload-polyfill.js",
        "globals.css", "Fjordline.css", "overlay.css",
      ].sort(),
    );
    const shells = assetKeys(DIST).filter((key) => key.endsWith(".html")).sort();
    expect(shells).toEqual(["/index.html", "/onboarding.html", "/overlay.html", "/tooltip.html"]);
  });

  it.each<[string, string[]]>([
    ["index.html", ["entry main.js", "preload modulepreload-polyfill.js", "preload view-vendor.js", "preload ui-vendor.js", "preload globals.js", "preload bridge-vendor.js", "preload Fjordline.js", "preload PerformanceMonitor.js", "sheet globals.css", "sheet Fjordline.css"]],
    ["onboarding.html", ["entry onboarding.js", "preload modulepreload-polyfill.js", "preload view-vendor.js", "preload ui-vendor.js", "preload globals.js", "preload bridge-vendor.js", "preload Fjordline.js", "sheet globals.css", "sheet Fjordline.css"]],
    ["overlay.html", ["entry overlay.js", "preload modulepreload-polyfill.js", "preload view-vendor.js", "preload ui-vendor.js", "preload globals.js", "preload bridge-vendor.js", "preload PerformanceMonitor.js", "sheet globals.css", "sheet overlay.css"]],
    ["tooltip.html", ["entry tooltip.js", "preload modulepreload-polyfill.js", "preload bridge-vendor.js"]],
  ])("%s loads its entry, preloads and style sheets in order", (shell, expected) => {
    expect(headOrder(shell)).toEqual(expected);
  });

  it("marks every inline style for the nonce and has no inline script", () => {
    for (const shell of ["index.html", "onboarding.html", "overlay.html", "tooltip.html"]) {
      const html = readFileSync(join(DIST, shell), "utf8");
      expect(html.match(/<style[^>]*>/g) ?? []).toEqual(
        shell === "overlay.html" || shell === "tooltip.html" ? ['<style nonce="__VELLORAN_STYLE_NONCE__">'] : [],
      );
      expect(html.match(/<script(?![^>]*\ssrc=)[^>]*>/g) ?? []).toEqual([]);
    }
  });
});

describe("the pages in the browser", () => {
  let harness: PageHarness;
  beforeAll(async () => {
    harness = await startHarness();
  });
  afterAll(() => harness?.close());

  it.each<[string, string, string]>([
    ["/", "settings", ".window-stack"],
    ["/?tab=history", "settings", ".window-stack"],
    ["/onboarding.html", "onboarding", ".window-stack"],
    ["/overlay.html", "overlay", ".recording-overlay"],
    ["/tooltip.html", "tooltip", "#shape"],
  ])("%s renders under the page policy without a violation", async (path, label, selector) => {
    const page = await harness.open(path, { label });
    await until(page, (s) => document.querySelector(s) !== null, selector);
    await page.evaluate(() => document.fonts.ready.then(() => undefined));
    await settle(page);
    expect(await policyViolations(page)).toEqual([]);
    await page.close();
  });

  it("refuses a style element without the nonce, so the check above can fail", async () => {
    const page = await harness.open("/tooltip.html", { label: "tooltip" });
    await page.evaluate(() => {
      const style = document.createElement("style");
      style.textContent = "#shape { width: 5px !important }";
      document.head.append(style);
    });
    await until(page, () => (window as unknown as { __policyViolations__: string[] }).__policyViolations__.length > 0);
    expect(await page.evaluate(() => document.getElementById("shape")!.getBoundingClientRect().width)).toBe(80);
    await page.close();
  });
});
