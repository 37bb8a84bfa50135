import { memo } from "react";
import { barHeight, levelsDiffer, type Levels } from "./levels";

interface Props {
  levels: Levels;
}

function LevelBars({ levels }: Props) {
  return (
    <div className="bars-container" role="img" aria-label="Audio level indicator">
      {levels.map((level, i) => (
        <div key={i} className="bar" aria-hidden="true" style={{ height: `${barHeight(level)}px` }} />
      ))}
    </div>
  );
}

// Compared with the levels last drawn: changes below the threshold leave the bars alone.
export const OverlayLevelBars = memo(LevelBars, (drawn, next) => !levelsDiffer(drawn.levels, next.levels));
