// Reading failures that commands and the updater hand back, and retrying the transient ones.
import { errorText } from "../../fjordline/errorText";

export const UPDATE_RETRY_DELAYS_MS: readonly number[] = Object.freeze([0, 300, 900]);

const TRANSIENT_WORDS = [
  "network",
  "timeout",
  "timed out",
  "gateway transport",
  "service unavailable",
  "http status 429",
  "http status 502",
  "http status 503",
  "http status 504",
];

// The wizard reads failures the same way, so the reader lives with the shared page module.
export { errorText };

export function isTransientError(failure: unknown): boolean {
  const text = errorText(failure).toLowerCase();
  return text !== "" && TRANSIENT_WORDS.some((word) => text.includes(word));
}

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Only the update service is flaky enough to be worth retrying; other failures come at once.
export async function retryTransient<T>(
  operation: () => Promise<T>,
  delays: readonly number[] = UPDATE_RETRY_DELAYS_MS,
): Promise<T> {
  for (let attempt = 0; ; attempt++) {
    if (delays[attempt] > 0) await wait(delays[attempt]);
    try {
      return await operation();
    } catch (failure) {
      if (attempt >= delays.length - 1 || !isTransientError(failure)) throw failure;
    }
  }
}
