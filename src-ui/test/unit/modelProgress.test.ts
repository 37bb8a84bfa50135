import { describe, expect, it } from "vitest";
import { downloadPercentage, downloadSizeMb } from "../../src/settings/model/downloadProgress";
import { languageEntries, SHOW_ALL_LANGUAGES, SHOW_FEWER_LANGUAGES } from "../../src/fjordline/languageOptions";

const MIB = 1024 * 1024;
const progress = (percentage: number, downloaded: number, total: number) => ({ model_id: "Small", percentage, downloaded, total });

describe("model download figures", () => {
  it.each<[string, ReturnType<typeof progress> | undefined, number, number]>([
    ["no progress yet", undefined, 0, 190],
    ["50 MiB of 100 without a percentage", progress(0, 50 * MIB, 100 * MIB), 50, 100],
    ["a percentage above 100", progress(150, 10, 100), 100, 0],
    ["a percentage rounded", progress(33.6, 0, 0), 34, 190],
    ["more downloaded than the total", progress(0, 120 * MIB, 100 * MIB), 0, 190],
    ["no total", progress(0, 5 * MIB, 0), 0, 190],
    ["574 MiB total", progress(1, 0, 574 * MIB), 1, 574],
    ["190.4 MiB total", progress(2, 0, 190.4 * MIB), 2, 190],
  ])("%s", (_name, held, percentage, size) => {
    expect(downloadPercentage(held)).toBe(percentage);
    expect(downloadSizeMb(held, 190)).toBe(size);
  });
});

describe("language list entries", () => {
  const codes = (shown: string, all: boolean) => languageEntries(shown, all).map(([code]) => code);

  it("leads with auto and the switch, then the short list", () => {
    const entries = languageEntries("auto", false);
    expect(entries.slice(0, 3)).toEqual([["auto", "Auto-Detect (slower)"], [SHOW_ALL_LANGUAGES, "Show all languages"], ["sq", "Albanian"]]);
    expect(entries).toHaveLength(49);
  });

  it("puts a stored language outside the short list right after the switch, until all are shown", () => {
    expect(codes("yue", false).slice(0, 4)).toEqual(["auto", SHOW_ALL_LANGUAGES, "yue", "sq"]);
    const all = codes("yue", true);
    expect(all.slice(0, 3)).toEqual(["auto", SHOW_FEWER_LANGUAGES, "af"]);
    expect(all.filter((code) => code === "yue")).toHaveLength(1);
    expect(all).toHaveLength(102);
  });

  it.each(["en", "xx", ""])("adds no extra entry for %j", (shown) => {
    expect(codes(shown, false)).toHaveLength(49);
  });
});
