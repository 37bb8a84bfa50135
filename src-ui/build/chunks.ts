// Which chunk a module lands in. The native asset table, the shells and their policy all follow
// from these names, so every page loads exactly the libraries it needs.
const rules: ReadonlyArray<readonly [RegExp, string]> = [
  [/vite\/modulepreload-polyfill/, "modulepreload-polyfill"],
  [/\/src\/bridge\//, "bridge-vendor"],
  [/\/src\/fjordline\//, "Fjordline"],
  // The hotkey grammar is shared by the settings page and the wizard, as the design system is.
  [/\/src\/hotkeys\//, "Fjordline"],
  [/\/src\/performance\//, "PerformanceMonitor"],
  [/\/src\/styles\/globals\.css/, "globals"],
  [/\/node_modules\/(react-dom|scheduler)\//, "globals"],
  [/\/node_modules\/react\/(jsx-runtime|jsx-dev-runtime|cjs\/react-jsx)/, "ui-vendor"],
  [/\/node_modules\/(clsx|tailwind-merge)\//, "ui-vendor"],
  // The class-name merger travels with the two libraries it wraps.
  [/\/src\/lib\/cn\.ts/, "ui-vendor"],
  // The pages reach the core through the module wrapper, which travels with the element
  // runtime; the document renderer requires the core itself.
  [/\/node_modules\/react\/index\.js\?commonjs-es-import$/, "ui-vendor"],
  [/\/node_modules\/react\//, "view-vendor"],
];

export function chunkFor(id: string): string | undefined {
  const normalized = id.replaceAll("\\", "/");
  for (const [pattern, chunk] of rules) {
    if (pattern.test(normalized)) return chunk;
  }
  return undefined;
}

// Preload links follow the libraries' dependency order, page modules last.
export const PRELOAD_ORDER = [
  "modulepreload-polyfill",
  "view-vendor",
  "ui-vendor",
  "globals",
  "bridge-vendor",
  "Fjordline",
  "PerformanceMonitor",
] as const;
export const STYLESHEET_ORDER = ["globals", "Fjordline", "overlay"] as const;

function chunkNameOf(tag: string): string {
  const href = /href="\/assets\/([^"]+)-[A-Za-z0-9_-]{8}\.(?:js|css)"/.exec(tag);
  return href?.[1] ?? "";
}

function rank(order: readonly string[], tag: string): number {
  const index = order.indexOf(chunkNameOf(tag));
  return index < 0 ? order.length : index;
}

// Puts the entry script first, then the module preloads, then the style sheets, each group in
// its fixed order, right after whatever the shell itself holds in its head.
export function orderShellHead(html: string): string {
  const tagPattern =
    /\s*<(?:script type="module" crossorigin src="[^"]+"><\/script>|link rel="(?:modulepreload|stylesheet)" crossorigin href="[^"]+">)/g;
  const tags = (html.match(tagPattern) ?? []).map((t) => t.trim());
  if (tags.length === 0) return html;
  const stripped = html.replace(tagPattern, "");
  const scripts = tags.filter((t) => t.startsWith("<script"));
  const preloads = tags
    .filter((t) => t.includes('rel="modulepreload"'))
    .sort((a, b) => rank(PRELOAD_ORDER, a) - rank(PRELOAD_ORDER, b));
  const sheets = tags
    .filter((t) => t.includes('rel="stylesheet"'))
    .sort((a, b) => rank(STYLESHEET_ORDER, a) - rank(STYLESHEET_ORDER, b));
  const block = [...scripts, ...preloads, ...sheets].map((t) => `    ${t}\n`).join("");
  return stripped.replace(/\s*<\/head>/, `\n${block}  </head>`);
}
