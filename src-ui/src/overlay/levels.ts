export const BAR_COUNT = 5;
const SMOOTHING_KEEP = 0.6;
const SMOOTHING_TAKE = 0.4;
const BAR_FULL_HEIGHT = 24;
const BAR_MIN_HEIGHT = 4;
const BAR_MAX_HEIGHT = 20;
export const REDRAW_THRESHOLD = 0.01;

export type Levels = readonly number[];

export const SILENT_LEVELS: Levels = Object.freeze(new Array<number>(BAR_COUNT).fill(0));

// Five levels from whatever the payload holds: missing, null or non-numeric entries count as 0.
export function overlayInputVector(payload: unknown): Levels {
  const values = Array.isArray(payload) ? payload : [];
  return Array.from({ length: BAR_COUNT }, (_, i) => {
    const value = Number(values[i] ?? 0);
    return Number.isFinite(value) ? value : 0;
  });
}

export function smoothLevels(smoothed: Levels, input: Levels): Levels {
  return smoothed.map((value, i) => value * SMOOTHING_KEEP + input[i] * SMOOTHING_TAKE);
}

export function levelsDiffer(drawn: Levels, next: Levels): boolean {
  return next.some((value, i) => Math.abs(value - drawn[i]) >= REDRAW_THRESHOLD);
}

export function barHeight(level: number): number {
  return Math.min(BAR_MAX_HEIGHT, Math.max(BAR_MIN_HEIGHT, BAR_FULL_HEIGHT * level));
}
