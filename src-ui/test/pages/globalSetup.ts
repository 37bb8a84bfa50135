import { existsSync } from "node:fs";
import { resolve } from "node:path";

export default function checkBuilt(): void {
  const dist = resolve(import.meta.dirname, "../../dist");
  if (!existsSync(resolve(dist, "index.html"))) {
    throw new Error(`the pages are not built in ${dist}: run "npm run build" first`);
  }
}
