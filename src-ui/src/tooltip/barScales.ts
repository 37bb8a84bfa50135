export const RECORDING_BAR_COUNT = 7;
export const BAR_FLOOR = 0.08;
export const BAR_CHANGE_THRESHOLD = 0.01;

const PHASES = [0.15, 0.95, 1.7, 2.35, 3.05, 3.85, 4.55];
const AMPLITUDES = [0.14, 0.17, 0.19, 0.22, 0.18, 0.16, 0.13];
const PROFILE = [0.56, 0.52, 0.82, 1, 0.82, 0.52, 0.56];

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(high, value));

// Seven bar scales for level e at update counter t: a symmetric outline around a tallest centre
// bar that keeps moving gently even at a constant level.
export function computeBarScales(level: number, counter: number): number[] {
  if (level <= Number.EPSILON) return new Array<number>(RECORDING_BAR_COUNT).fill(BAR_FLOOR);
  const d = 0.13 * counter;
  const m = 0.25 + 0.75 * level;
  const r = PROFILE.map((weight, i) => {
    const base = Math.max(BAR_FLOOR, weight * level);
    const wave = 0.7 * Math.sin(d + PHASES[i]) + 0.3 * Math.cos(0.57 * d + 1.9 * PHASES[i]);
    return clamp(base + wave * AMPLITUDES[i] * m, BAR_FLOOR, 1);
  });
  r[3] = clamp(r[3] + 0.04 * m, BAR_FLOOR, 1);
  const innerCap = Math.max(BAR_FLOOR, 0.54 * r[3]);
  r[1] = clamp(r[1], BAR_FLOOR, innerCap);
  r[5] = clamp(r[5], BAR_FLOOR, innerCap);
  const n = 0.5 * Math.sin(0.91 * d + 0.4) + 0.5;
  const n2 = 0.5 * Math.sin(0.89 * d + 2.1) + 0.5;
  const lift = 0.01 * m;
  const outerCap = Math.max(BAR_FLOOR, 0.64 * r[3]);
  r[0] = clamp(Math.max(r[0], r[1] + lift, r[1] + (0.01 + 0.018 * n) * m), BAR_FLOOR, outerCap);
  r[6] = clamp(Math.max(r[6], r[5] + lift, r[5] + (0.01 + 0.018 * n2) * m), BAR_FLOOR, outerCap);
  return r;
}
