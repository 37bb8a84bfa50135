import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { chunkFor, orderShellHead } from "./build/chunks";

const root = import.meta.dirname;

// The shells list their preloads in a fixed order that the native side and its tests read.
function shellHeadOrder(): Plugin {
  return {
    name: "velloran:shell-head-order",
    enforce: "post",
    transformIndexHtml: { order: "post", handler: (html) => orderShellHead(html) },
  };
}

export default defineConfig({
  base: "/",
  plugins: [react(), tailwindcss(), shellHeadOrder()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: true },
    rollupOptions: {
      input: {
        main: resolve(root, "index.html"),
        onboarding: resolve(root, "onboarding.html"),
        overlay: resolve(root, "overlay.html"),
        tooltip: resolve(root, "tooltip.html"),
      },
      output: {
        manualChunks: (id) => chunkFor(id),
        entryFileNames: "assets/[name]-[hash].js",
        chunkFileNames: "assets/[name]-[hash].js",
        assetFileNames: "assets/[name]-[hash][extname]",
      },
    },
  },
});
