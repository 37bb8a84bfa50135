import { memo, useImperativeHandle, useRef, type Ref } from "react";
import { barHeight, levelsDiffer, type Levels } from "./levels";

export interface LevelBarsHandle {
  draw(levels: Levels): void;
}

interface Props {
  // The levels the bars show when they appear; later ones come through draw.
  initial: Levels;
  ref?: Ref<LevelBarsHandle>;
}

const height = (level: number) => `${barHeight(level)}px`;

// New levels come every display frame, so they go straight to the bars' heights instead of
// through a render of the pill. Compared with the levels last drawn: changes below the
// threshold leave the bars alone.
function LevelBars({ initial, ref }: Props) {
  const bars = useRef<Array<HTMLDivElement | null>>([]);
  const drawn = useRef<Levels>(initial);
  useImperativeHandle(
    ref,
    () => ({
      draw(levels) {
        if (!levelsDiffer(drawn.current, levels)) return;
        drawn.current = levels;
        levels.forEach((level, i) => {
          const bar = bars.current[i];
          if (bar) bar.style.height = height(level);
        });
      },
    }),
    [],
  );
  return (
    <div className="bars-container" role="img" aria-label="Audio level indicator">
      {initial.map((level, i) => (
        <div
          key={i}
          ref={(bar) => {
            bars.current[i] = bar;
          }}
          className="bar"
          aria-hidden="true"
          style={{ height: height(level) }}
        />
      ))}
    </div>
  );
}

// Drawn by draw() once shown: a render of the pill never resets the heights.
export const OverlayLevelBars = memo(LevelBars, () => true);
