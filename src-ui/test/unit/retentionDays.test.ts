import { expect, it } from "vitest";

import { readRetentionDays } from "../../src/settings/advanced/retentionDays";

it.each([
  ["7", 7],
  ["7.9", 7],
  ["365", 365],
  ["400", 400],
  ["1", 1],
  ["0", null],
  ["0.5", null],
  ["-3", null],
  ["", null],
  ["  ", null],
  ["abc", null],
])("%j reads %s", (text, days) => expect(readRetentionDays(text)).toBe(days));
