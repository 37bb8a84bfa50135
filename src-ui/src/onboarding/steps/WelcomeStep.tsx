import { useEffect, useRef } from "react";
import type { StepProps } from "../onboardingSteps";

const FEATURES: readonly (readonly [string, readonly string[]])[] = [
  ["Neural Core", ["Thinks before it writes"]],
  ["Hardware Core", ["Direct GPU Acceleration"]],
  ["Velocity", ["Instant Response"]],
  ["Featherweight", ["Zero Bloat", "Minimalist Footprint"]],
  ["Total Privacy", ["100% Offline", "Zero Data Transmission"]],
  ["Global", ["100 Languages", "Bilingual Flow"]],
];

export function WelcomeStep({ next }: StepProps) {
  const start = useRef<HTMLButtonElement>(null);
  useEffect(() => start.current?.focus(), []);
  return (
    <div className="flex w-full max-w-xl flex-col items-center text-center">
      <h1 className="text-[32px] leading-10 font-bold text-white uppercase">STEP OVER THE KEYS</h1>
      <p className="mt-1 text-white/50">Voice dictation 4× faster than typing</p>
      {/* The tiles keep their own left-aligned text, and all of the step fits the window. */}
      <div className="mt-4 grid w-full grid-cols-2 gap-2 text-left">
        {FEATURES.map(([title, lines]) => (
          <div key={title} className="fjordline-tile mb-0 flex-col items-start justify-center gap-0.5 cursor-default" data-feature={title}>
            <div className="leading-5 font-semibold text-[var(--accent-main)]">{title}</div>
            <div className="text-xs text-white/50">
              {lines.map((line, index) => (
                <span key={line}>
                  {index > 0 && <br />}
                  {line}
                </span>
              ))}
            </div>
          </div>
        ))}
      </div>
      <button ref={start} type="button" className="fjordline-btn mt-4 w-full" onClick={next}>
        Start Setup
      </button>
    </div>
  );
}
