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
      <h1 className="text-[32px] font-bold text-white uppercase">STEP OVER THE KEYS</h1>
      <p className="mt-1 text-white/50">Voice dictation 4× faster than typing</p>
      <div className="mt-6 grid w-full grid-cols-2 gap-2">
        {FEATURES.map(([title, lines]) => (
          <div key={title} className="fjordline-tile flex-col items-start cursor-default" data-feature={title}>
            <div className="font-semibold text-[var(--accent-main)]">{title}</div>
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
      <button ref={start} type="button" className="fjordline-btn mt-6 w-full" onClick={next}>
        Start Setup
      </button>
    </div>
  );
}
