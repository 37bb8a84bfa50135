import { describe, expect, it } from "vitest";

import { checkNewWord, exportText, importPieces, mergeWords } from "../../src/settings/vocabulary/words";

describe("checkNewWord", () => {
  it.each([
    ["", [], "Word cannot be empty"],
    ["a".repeat(50), [], null],
    ["a".repeat(51), [], "Word cannot exceed 50 characters"],
    ["a".repeat(48) + "😀", [], null], // an astral character counts two
    ["a".repeat(49) + "😀", [], "Word cannot exceed 50 characters"],
    ["Kubernetes", ["Kubernetes"], "Word already exists in vocabulary"],
    ["kubernetes", ["Kubernetes"], null],
  ] as const)("%j with %j", (word, list, refusal) => expect(checkNewWord(word, list)).toBe(refusal));
});

describe("import", () => {
  it.each([
    ["alpha\nbeta\nbeta,,gamma", ["alpha"], ["alpha", "beta", "gamma"]],
    ["one\r\ntwo\r\n", [], ["one", "two"]],
    [" spaced word , other ", [], ["spaced word", "other"]],
    [",,\n\n,\n", [], []],
    ["x".repeat(51) + "\n" + "y".repeat(60), [], []],
    ["b,a", ["a", "c"], ["a", "c", "b"]],
  ] as const)("%j into %j", (text, list, merged) => {
    const pieces = importPieces(text);
    expect(pieces.length === 0 ? [] : mergeWords(list, pieces)).toEqual(merged);
  });

  it("exports the list joined by a comma and a blank", () => {
    expect(exportText(["a", "b", "c"])).toBe("a, b, c");
  });
});
