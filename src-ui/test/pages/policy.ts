import { createHash } from "node:crypto";
import { readdirSync, readFileSync } from "node:fs";
import { join, relative } from "node:path";

// The application's policy; the framework adds the script hashes and a style nonce per page.
export const BASE_POLICY =
  "default-src 'self'; frame-src 'none'; object-src 'none'; base-uri 'none'; script-src 'self' 'unsafe-inline'";

function filesUnder(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) =>
    entry.isDirectory() ? filesUnder(join(dir, entry.name)) : [join(dir, entry.name)],
  );
}

export function scriptHashes(dist: string): string[] {
  return filesUnder(dist)
    .filter((file) => file.endsWith(".js"))
    .map((file) => `'sha256-${createHash("sha256").update(readFileSync(file)).digest("base64")}'`);
}

export function assetKeys(dist: string): string[] {
  return filesUnder(dist).map((file) => `/${relative(dist, file).split("\\").join("/")}`);
}

// The one place that knows where a page's policy comes from: computed from the built files
// here, later read from the asset generator's manifest.
export function pagePolicyTemplate(dist: string): (nonce: string) => string {
  const scripts = `${BASE_POLICY} ${scriptHashes(dist).join(" ")}`;
  return (nonce) => `${scripts}; style-src 'self' 'nonce-${nonce}'`;
}
