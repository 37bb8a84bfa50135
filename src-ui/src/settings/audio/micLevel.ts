// The Audio tab's meter arithmetic: one display frame of 1024 byte samples and the previous
// state give the next state. Kept pure so it is tested without a microphone.

export const ANALYSER_FFT_SIZE = 1024;
export const ANALYSER_SMOOTHING = 0.35;
export const CALIBRATION_FRAMES = 12;
export const NOISE_FLOOR_MIN_DB = -72;
export const NOISE_FLOOR_MAX_DB = -28;
export const GATE_MARGIN_DB = 3.8;
export const DYNAMIC_RANGE_DB = 26;
export const PEAK_EXTRA_MARGIN_DB = 2;
export const PEAK_DROP_MARGIN_DB = 0.8;
export const PEAK_WEIGHT = 0.9;
export const CURVE_EXPONENT = 0.82;
export const GAIN = 1.45;
export const MIN_SHOWN_LEVEL = 0.006;
export const RISE_FACTOR = 0.72;
export const FALL_FACTOR = 0.24;
const FLOOR_DOWN_SPEED = 0.08;
const FLOOR_QUIET_UP_SPEED = 0.04;
const FLOOR_LOUD_UP_SPEED = 0.02;
const QUIET_PEAK = 0.18;
const QUIET_STEP_CAP_DB = 16;
const LOUD_FOLLOW_LIMIT_DB = 14;
const SILENCE_FLOOR = 0.000001;

export interface MicLevelState {
  frames: number; // frames analysed since the stream opened
  floorDb: number; // the noise floor F
  calibrationSumDb: number; // sum of L over the calibration frames
  level: number; // the level shown
}

export const INITIAL_MIC_LEVEL_STATE: MicLevelState = Object.freeze({ frames: 0, floorDb: 0, calibrationSumDb: 0, level: 0 });

export interface FrameMeasure {
  rms: number;
  peak: number;
  levelDb: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));
const decibels = (amplitude: number) => 20 * Math.log10(Math.max(amplitude, SILENCE_FLOOR));

export function measureFrame(samples: Uint8Array): FrameMeasure {
  let sum = 0;
  for (const sample of samples) sum += sample;
  const mean = samples.length > 0 ? sum / samples.length : 128;
  let squares = 0;
  let peak = 0;
  for (const sample of samples) {
    const deviation = (sample - mean) / 128;
    squares += deviation * deviation;
    peak = Math.max(peak, Math.abs(deviation));
  }
  const rms = samples.length > 0 ? Math.sqrt(squares / samples.length) : 0;
  return { rms, peak, levelDb: decibels(rms) };
}

// The new floor and calibration sum after a frame of level `levelDb` and peak `peak`.
export function nextNoiseFloor(
  previous: MicLevelState,
  levelDb: number,
  peak: number,
): { floorDb: number; calibrationSumDb: number } {
  if (previous.frames < CALIBRATION_FRAMES) {
    const calibrationSumDb = previous.calibrationSumDb + levelDb;
    const mean = calibrationSumDb / (previous.frames + 1);
    return { floorDb: clamp(mean, NOISE_FLOOR_MIN_DB, NOISE_FLOOR_MAX_DB), calibrationSumDb };
  }
  let floor = previous.floorDb;
  const d = levelDb - floor;
  if (d < 0) floor += FLOOR_DOWN_SPEED * d;
  else if (peak < QUIET_PEAK) floor += FLOOR_QUIET_UP_SPEED * Math.min(d, QUIET_STEP_CAP_DB);
  else if (d < LOUD_FOLLOW_LIMIT_DB) floor += FLOOR_LOUD_UP_SPEED * d;
  return {
    floorDb: clamp(floor, NOISE_FLOOR_MIN_DB, NOISE_FLOOR_MAX_DB),
    calibrationSumDb: previous.calibrationSumDb,
  };
}

export function targetLevel(measure: FrameMeasure, floorDb: number): number {
  const gate = floorDb + GATE_MARGIN_DB;
  const levelPart = clamp((measure.levelDb - gate) / DYNAMIC_RANGE_DB, 0, 1);
  const peakPart =
    measure.levelDb <= gate + PEAK_DROP_MARGIN_DB
      ? 0
      : clamp((decibels(measure.peak) - (gate + PEAK_EXTRA_MARGIN_DB)) / DYNAMIC_RANGE_DB, 0, 1);
  const target = Math.min(1, Math.pow(Math.max(levelPart, PEAK_WEIGHT * peakPart), CURVE_EXPONENT) * GAIN);
  return target < MIN_SHOWN_LEVEL ? 0 : target;
}

export function micLevelStep(samples: Uint8Array, previous: MicLevelState): MicLevelState {
  const measure = measureFrame(samples);
  const { floorDb, calibrationSumDb } = nextNoiseFloor(previous, measure.levelDb, measure.peak);
  const target = targetLevel(measure, floorDb);
  const factor = target > previous.level ? RISE_FACTOR : FALL_FACTOR;
  const level = previous.level + (target - previous.level) * factor;
  return { frames: previous.frames + 1, floorDb, calibrationSumDb, level };
}
