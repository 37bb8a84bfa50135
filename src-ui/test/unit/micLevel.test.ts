import { describe, expect, it } from "vitest";

import {
  CALIBRATION_FRAMES,
  FALL_FACTOR,
  GATE_MARGIN_DB,
  INITIAL_MIC_LEVEL_STATE,
  type MicLevelState,
  NOISE_FLOOR_MAX_DB,
  NOISE_FLOOR_MIN_DB,
  measureFrame,
  micLevelStep,
  targetLevel,
} from "../../src/settings/audio/micLevel";

// A sine of the given amplitude (0..1 of full scale) around the byte midpoint 128.
function tone(amplitude: number): Uint8Array {
  return Uint8Array.from({ length: 1024 }, (_, i) => Math.round(128 + 127 * amplitude * Math.sin((2 * Math.PI * i) / 32)));
}
const silence = () => new Uint8Array(1024).fill(128);

function run(frames: Uint8Array[], state: MicLevelState = INITIAL_MIC_LEVEL_STATE): MicLevelState[] {
  const states: MicLevelState[] = [];
  for (const frame of frames) states.push((state = micLevelStep(frame, state)));
  return states;
}

describe("meter arithmetic", () => {
  it("takes the noise floor as the mean level of the first twelve frames", () => {
    const frames = Array.from({ length: CALIBRATION_FRAMES }, (_, i) => tone(0.005 + 0.001 * i));
    const states = run(frames);
    const levels = frames.map((frame) => measureFrame(frame).levelDb);
    const mean = levels.reduce((a, b) => a + b, 0) / levels.length;
    expect(states.at(-1)!.floorDb).toBeCloseTo(mean, 9);
  });

  it("holds the floor within its bounds", () => {
    for (const [frame, bound] of [
      [silence(), NOISE_FLOOR_MIN_DB],
      [tone(0.5), NOISE_FLOOR_MAX_DB],
    ] as const) {
      for (const state of run(Array.from({ length: 40 }, () => frame))) {
        expect(state.floorDb).toBeGreaterThanOrEqual(NOISE_FLOOR_MIN_DB);
        expect(state.floorDb).toBeLessThanOrEqual(NOISE_FLOOR_MAX_DB);
      }
      expect(run(Array.from({ length: 40 }, () => frame)).at(-1)!.floorDb).toBe(bound);
    }
  });

  it("lets the shown level fall by a quarter of what is left on silence after calibration", () => {
    const calibrated = run(Array.from({ length: CALIBRATION_FRAMES }, () => silence())).at(-1)!;
    const loud = { ...calibrated, level: 0.8 };
    const [first, second] = run([silence(), silence()], loud);
    expect(targetLevel(measureFrame(silence()), first.floorDb)).toBe(0);
    expect(first.level).toBeCloseTo(0.8 * (1 - FALL_FACTOR), 12);
    expect(second.level).toBeCloseTo(0.8 * (1 - FALL_FACTOR) ** 2, 12);
  });

  it("gives a full target 26 dB over the gate and none at the gate", () => {
    const floor = -60;
    const gate = floor + GATE_MARGIN_DB;
    const atLevel = (db: number) => ({ rms: 10 ** (db / 20), peak: 10 ** (db / 20), levelDb: db });
    expect(targetLevel(atLevel(gate + 26), floor)).toBe(1);
    expect(targetLevel(atLevel(gate + 40), floor)).toBe(1);
    expect(targetLevel(atLevel(gate), floor)).toBe(0);
  });

  it("rises on a tone after quiet calibration", () => {
    const quiet = run(Array.from({ length: CALIBRATION_FRAMES }, () => tone(0.002))).at(-1)!;
    const [first] = run([tone(0.3)], quiet);
    expect(first.level).toBeGreaterThan(0.5);
  });
});
