import { describe, expect, it } from "vitest";
import { BAR_FLOOR, computeBarScales } from "../../src/tooltip/barScales";

const COUNTERS = Array.from({ length: 400 }, (_, t) => t * 37);

describe("computeBarScales", () => {
  it.each<[string, number]>([
    ["zero", 0],
    ["machine epsilon", Number.EPSILON],
  ])("a level of %s gives the floor on every bar at any counter", (_name, level) => {
    for (const t of [0, 1, 999_999]) expect(computeBarScales(level, t)).toEqual(new Array(7).fill(BAR_FLOOR));
  });

  it("just above epsilon already moves off the floor", () => {
    expect(computeBarScales(2 * Number.EPSILON, 0).some((scale) => scale > BAR_FLOOR)).toBe(true);
  });

  it("follows the profile at counter 0 for a full level", () => {
    const wave = (_bar: number, u: number, a: number) => (0.7 * Math.sin(u) + 0.3 * Math.cos(1.9 * u)) * a;
    const scales = computeBarScales(1, 0);
    expect(scales[3]).toBe(1);
    expect(scales[2]).toBeCloseTo(Math.min(1, 0.82 + wave(2, 1.7, 0.19)), 12);
    expect(scales[4]).toBeCloseTo(Math.min(1, 0.82 + wave(4, 3.05, 0.18)), 12);
    expect(scales[1]).toBeCloseTo(Math.min(0.54, 0.52 + wave(1, 0.95, 0.17)), 12);
  });

  // Bars 2 and 4 are not capped by the centre and may pass it at low levels; the four outer
  // ones never do.
  it.each([0.05, 0.3, 0.6, 1])("keeps every cap over many counters at level %s", (level) => {
    for (const t of COUNTERS) {
      const r = computeBarScales(level, t);
      for (const scale of r) {
        expect(scale).toBeGreaterThanOrEqual(BAR_FLOOR);
        expect(scale).toBeLessThanOrEqual(1);
      }
      for (const i of [0, 1, 5, 6]) expect(r[i]).toBeLessThan(r[3]);
      const innerCap = Math.max(BAR_FLOOR, 0.54 * r[3]);
      const outerCap = Math.max(BAR_FLOOR, 0.64 * r[3]);
      expect(r[1]).toBeLessThanOrEqual(innerCap + 1e-12);
      expect(r[5]).toBeLessThanOrEqual(innerCap + 1e-12);
      expect(r[0]).toBeLessThanOrEqual(outerCap + 1e-12);
      expect(r[6]).toBeLessThanOrEqual(outerCap + 1e-12);
    }
  });

  it("moves with the counter at a constant level", () => {
    expect(computeBarScales(0.5, 1)).not.toEqual(computeBarScales(0.5, 2));
  });
});
