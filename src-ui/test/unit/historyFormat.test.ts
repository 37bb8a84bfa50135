import { describe, expect, it } from "vitest";

import { formatDuration, formatTimestamp } from "../../src/settings/history/format";

describe("formatDuration", () => {
  it.each([
    [0, "0s"],
    [7000, "7s"],
    [59_999, "59s"],
    [60_000, "1m 0s"],
    [125_000, "2m 5s"],
    [(62 * 60 + 5) * 1000, "62m 5s"],
  ])("%d ms reads %s", (ms, text) => expect(formatDuration(ms)).toBe(text));
});

describe("formatTimestamp", () => {
  it("writes the time in the given locale and zone", () => {
    expect(formatTimestamp("2026-12-15T16:40:00+00:00", "en-GB", "Europe/Berlin")).toBe("15/12/2026, 17:40");
  });
  it("shows a text that is no date as it came", () => {
    expect(formatTimestamp("not a time", "en-GB", "UTC")).toBe("not a time");
  });
});
