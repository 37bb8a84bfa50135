import { randomBytes } from "node:crypto";
import { readFile } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { extname, join, normalize } from "node:path";
import { assetKeys, pagePolicyTemplate } from "./policy";

export const STYLE_NONCE_PLACEHOLDER = "__VELLORAN_STYLE_NONCE__";

const MIME: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".json": "application/json",
};

export interface PageServer {
  origin: string;
  close(): Promise<void>;
}

// Serves the built pages as the framework does: exact keys only, "/" with any query is the
// settings shell, every response under the page policy, a fresh style nonce per HTML response.
export async function startPageServer(dist: string): Promise<PageServer> {
  const keys = new Set(assetKeys(dist));
  const policy = pagePolicyTemplate(dist);
  const server: Server = createServer(async (request, response) => {
    const path = new URL(request.url ?? "/", "http://page.test").pathname;
    const key = path === "/" ? "/index.html" : normalize(path);
    if (!keys.has(key)) {
      response.writeHead(404).end();
      return;
    }
    const nonce = randomBytes(16).toString("base64");
    let body: Buffer | string = await readFile(join(dist, key));
    if (key.endsWith(".html")) body = body.toString("utf8").replaceAll(STYLE_NONCE_PLACEHOLDER, nonce);
    response.writeHead(200, {
      "Content-Type": MIME[extname(key)] ?? "application/octet-stream",
      "Content-Security-Policy": policy(nonce),
      "Cache-Control": "no-store",
    });
    response.end(body);
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
