import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { DIST } from "./browser";
import { assetKeys } from "./policy";

const SCRIPT = /^\/assets\/([A-Za-z]+(?:-[a-z]+)*)-[A-Za-z0-9_-]{8}\.js$/;
const STYLE = /^\/assets\/([A-Za-z]+(?:-[a-z]+)*)-[A-Za-z0-9_-]{8}\.css$/;

// Chunk name to its key, for every script of the build.
function scripts(): Map<string, string> {
  const found = new Map<string, string>();
  for (const key of assetKeys(DIST)) {
    const match = SCRIPT.exec(key);
    if (match) found.set(match[1], key);
  }
  return found;
}

function importsOf(key: string): string[] {
  const code = readFileSync(join(DIST, key), "utf8");
  const names = [...code.matchAll(/(?:from|import)\s*"\.\/([^"]+)-[A-Za-z0-9_-]{8}\.js"/g)].map(([, name]) => name);
  return [...new Set(names)].sort();
}

describe("the embedded asset table", () => {
  it("holds exactly the shells, the scripts and the style sheets", () => {
    const keys = assetKeys(DIST);
    const shells = keys.filter((key) => !key.startsWith("/assets/")).sort();
    expect(shells).toEqual(["/index.html", "/onboarding.html", "/overlay.html", "/tooltip.html"]);
    expect([...scripts().keys()].sort()).toEqual(
      ["main", "onboarding", "overlay", "tooltip", "Fjordline", "PerformanceMonitor", "globals", "ui-vendor",
        "view-vendor", "bridge-vendor", "modulepreload-polyfill"].sort(),
    );
    const sheets = keys.flatMap((key) => STYLE.exec(key)?.[1] ?? []).sort();
    expect(sheets).toEqual(["Fjordline", "globals", "overlay"]);
    // No pictures, fonts or anything else beside them.
    expect(keys).toHaveLength(18);
  });

  it.each<[string, string[]]>([
    ["main", ["modulepreload-polyfill", "view-vendor", "PerformanceMonitor", "Fjordline", "globals", "bridge-vendor", "ui-vendor"]],
    ["onboarding", ["modulepreload-polyfill", "view-vendor", "Fjordline", "globals", "bridge-vendor", "ui-vendor"]],
    ["overlay", ["modulepreload-polyfill", "view-vendor", "PerformanceMonitor", "globals", "bridge-vendor", "ui-vendor"]],
    ["tooltip", ["modulepreload-polyfill", "bridge-vendor"]],
    ["Fjordline", ["bridge-vendor", "ui-vendor"]],
    ["PerformanceMonitor", ["ui-vendor"]],
    ["globals", ["view-vendor"]],
    ["ui-vendor", ["view-vendor"]],
    ["view-vendor", []],
    ["bridge-vendor", []],
    ["modulepreload-polyfill", []],
  ])("%s imports exactly its own libraries", (chunk, expected) => {
    const key = scripts().get(chunk);
    expect(key).toBeDefined();
    expect(importsOf(key!)).toEqual([...expected].sort());
  });
});
