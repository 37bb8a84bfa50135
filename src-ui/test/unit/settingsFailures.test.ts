import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { errorText, isTransientError, retryTransient, UPDATE_RETRY_DELAYS_MS } from "../../src/settings/frame/failures";

describe("errorText", () => {
  it.each<[string, unknown, string]>([
    ["a text, trimmed", "  Update check failed: boom \n", "Update check failed: boom"],
    ["an error's message", new Error(" offline "), "offline"],
    ["an object's message field", { message: " refused " }, "refused"],
    ["an object without a text message", { message: 3 }, "[object Object]"],
    ["a number", 503, "503"],
    ["null", null, ""],
    ["undefined", undefined, ""],
  ])("%s", (_name, failure, expected) => {
    expect(errorText(failure)).toBe(expected);
  });
});

describe("isTransientError", () => {
  it.each<[unknown, boolean]>([
    ["Update check failed: Network unreachable", true],
    ["request TIMED OUT", true],
    ["Timeout while reading", true],
    ["Gateway Transport error", true],
    ["Service Unavailable", true],
    ["HTTP STATUS 429", true],
    ["http status 502", true],
    [new Error("http status 503"), true],
    [{ message: "http status 504" }, true],
    ["http status 500", false],
    ["signature mismatch", false],
    ["", false],
    [null, false],
  ])("%j gives %s", (failure, expected) => {
    expect(isTransientError(failure)).toBe(expected);
  });
});

describe("retryTransient", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // Runs the routine over scripted outcomes and records the page time of every attempt.
  function scripted(outcomes: Array<string | { ok: string }>) {
    const attempts: number[] = [];
    const start = Date.now();
    const operation = vi.fn(async () => {
      attempts.push(Date.now() - start);
      const outcome = outcomes[attempts.length - 1];
      if (typeof outcome === "string") throw outcome;
      return outcome.ok;
    });
    return { attempts, operation };
  }

  it("waits 0, 300 and 900 ms before the attempts", () => {
    expect(UPDATE_RETRY_DELAYS_MS).toEqual([0, 300, 900]);
  });

  it.each<[string, Array<string | { ok: string }>, { value?: string; failure?: string }, number[]]>([
    ["first success", [{ ok: "v" }], { value: "v" }, [0]],
    ["two timeouts then success", ["timed out", "Operation Timed Out", { ok: "v" }], { value: "v" }, [0, 300, 1200]],
    ["three transient failures pass on the third", ["http status 503", "HTTP Status 503", "http status 503 (3)"], { failure: "http status 503 (3)" }, [0, 300, 1200]],
    ["a plain failure is not retried", ["signature mismatch"], { failure: "signature mismatch" }, [0]],
    ["a plain failure after a transient one ends it", ["network down", "bad package"], { failure: "bad package" }, [0, 300]],
  ])("%s", async (_name, outcomes, expected, times) => {
    const { attempts, operation } = scripted(outcomes);
    const result = retryTransient(operation).then(
      (value) => ({ value }),
      (failure) => ({ failure }),
    );
    // The first attempt starts at once, without a timer.
    await Promise.resolve();
    expect(attempts).toEqual([0]);
    await vi.runAllTimersAsync();
    expect(await result).toEqual(expected);
    expect(attempts).toEqual(times);
  });
});
