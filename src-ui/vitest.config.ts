import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    // Two files at a time: each page file waits on its own Chromium about as long as it
    // computes, so a second one fills the gaps even on two cores.
    maxWorkers: 2,
    minWorkers: 1,
    projects: [
      {
        test: {
          name: "unit",
          include: ["test/unit/**/*.test.ts"],
          environment: "jsdom",
        },
      },
      {
        test: {
          name: "pages",
          include: ["test/pages/**/*.test.ts"],
          environment: "node",
          globalSetup: ["test/pages/globalSetup.ts"],
          testTimeout: 30_000,
          hookTimeout: 60_000,
        },
      },
    ],
  },
});
