import { BAR_CHANGE_THRESHOLD, computeBarScales } from "./barScales";
import { tooltipErrorText, tooltipLevel, tooltipVisualState, type TooltipVisualState } from "./tooltipState";

const COUNTER_MODULUS = 1_000_000;

export interface FrameScheduler {
  request(callback: () => void): number;
  cancel(handle: number): void;
}

const displayFrames: FrameScheduler = {
  request: (callback) => requestAnimationFrame(callback),
  cancel: (handle) => cancelAnimationFrame(handle),
};

export interface TooltipElements {
  shape: HTMLElement;
  bars: readonly HTMLElement[];
  errorText: HTMLElement;
}

export function findTooltipElements(doc: Document): TooltipElements {
  const shape = doc.getElementById("shape");
  const errorText = doc.getElementById("error-status-text");
  if (!shape || !errorText) throw new Error("tooltip shell elements are missing");
  return { shape, errorText, bars: Array.from(doc.querySelectorAll<HTMLElement>("#recording-bars .bar")) };
}

// Draws the pill that the shell already holds: state classes, error text and recording bars.
export class TooltipPill {
  private state: TooltipVisualState = "recording";
  private applied: Array<number | null>;
  private counter = 0;
  private pending: unknown[] | null = null;
  private frame: number | null = null;

  constructor(
    private readonly elements: TooltipElements,
    private readonly frames: FrameScheduler = displayFrames,
  ) {
    this.applied = elements.bars.map(() => null);
  }

  get updateCounter(): number {
    return this.counter;
  }

  onState(payload: unknown): void {
    const text = tooltipErrorText(payload);
    if (text !== null) this.elements.errorText.textContent = text;
    this.setVisualState(tooltipVisualState(payload));
  }

  setVisualState(next: TooltipVisualState): void {
    if (next === this.state) return;
    const previous = this.state;
    this.elements.shape.classList.replace(previous, next);
    this.state = next;
    if (next !== "recording") {
      this.pending = null;
      if (this.frame !== null) this.frames.cancel(this.frame);
      this.frame = null;
    } else {
      this.applied = this.applied.map(() => null);
    }
  }

  scheduleLevels(payload: unknown): void {
    this.pending = Array.isArray(payload) ? payload : [];
    if (this.frame !== null) return;
    this.frame = this.frames.request(() => {
      this.frame = null;
      const levels = this.pending;
      this.pending = null;
      if (levels) this.applyLevels(levels);
    });
  }

  applyLevels(levels: unknown[]): void {
    if (this.state !== "recording") return;
    const scales = computeBarScales(tooltipLevel(levels), this.counter);
    this.counter = (this.counter + 1) % COUNTER_MODULUS;
    this.elements.bars.forEach((bar, i) => {
      const last = this.applied[i];
      if (last !== null && Math.abs(scales[i] - last) < BAR_CHANGE_THRESHOLD) return;
      this.applied[i] = scales[i];
      bar.style.transform = `scaleY(${scales[i]})`;
    });
  }
}
