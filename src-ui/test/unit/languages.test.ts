import { describe, expect, it } from "vitest";
import { ALL_LANGUAGE_OPTIONS, LANGUAGE_NAMES, SHORT_LANGUAGE_CODES, SHORT_LANGUAGE_OPTIONS } from "../../src/fjordline";

describe("language lists", () => {
  it.each<[string, readonly (readonly [string, string])[], number, string, string]>([
    ["short", SHORT_LANGUAGE_OPTIONS, 47, "Albanian", "Vietnamese"],
    ["all", ALL_LANGUAGE_OPTIONS, 100, "Afrikaans", "Yoruba"],
  ])("the %s list has its size, no auto, and is sorted by name", (_name, options, size, first, last) => {
    expect(options).toHaveLength(size);
    expect(options.map(([code]) => code)).not.toContain("auto");
    expect(options[0][1]).toBe(first);
    expect(options.at(-1)![1]).toBe(last);
    const names = options.map(([, name]) => name);
    expect(names).toEqual([...names].sort(new Intl.Collator().compare));
    for (const [code, name] of options) expect(LANGUAGE_NAMES[code]).toBe(name);
  });

  it("the table starts with auto and holds each short code", () => {
    expect(Object.keys(LANGUAGE_NAMES)).toHaveLength(101);
    expect(Object.entries(LANGUAGE_NAMES)[0]).toEqual(["auto", "Auto-Detect (slower)"]);
    expect(Object.keys(LANGUAGE_NAMES).at(-1)).toBe("yue");
    expect(SHORT_LANGUAGE_CODES.filter((code) => !(code in LANGUAGE_NAMES))).toEqual([]);
  });
});
