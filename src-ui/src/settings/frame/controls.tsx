import type { ReactNode } from "react";
import { onActivateKey } from "../../fjordline";
import { cn } from "../../lib/cn";

// The design system's building blocks that every settings tab repeats.

export function SectionHeader({ children, className }: { children: ReactNode; className?: string }) {
  return <div className={cn("fjordline-section-header", className)}>{children}</div>;
}

export function SettingTile(props: { name: string; description?: ReactNode; children?: ReactNode; className?: string; testId?: string }) {
  return (
    // A tile that only holds its controls keeps the ordinary pointer.
    <div className={cn("fjordline-tile", props.className)} style={{ cursor: "default" }} data-setting={props.testId}>
      <div className="content">
        <div className="name">{props.name}</div>
        {props.description && <div className="description">{props.description}</div>}
      </div>
      {props.children}
    </div>
  );
}

export function ToggleSwitch(props: { checked: boolean; onChange: (checked: boolean) => void; label: string }) {
  return (
    <label className="toggle-switch">
      <input type="checkbox" aria-label={props.label} checked={props.checked} onChange={(e) => props.onChange(e.target.checked)} />
      <span className="slider" />
    </label>
  );
}

export function ChoiceTile(props: { active: boolean; onSelect: () => void; children: ReactNode; testId?: string }) {
  return (
    <div
      className={cn("fjordline-tile", props.active && "active")}
      data-no-drag="true"
      data-choice={props.testId}
      role="radio"
      aria-checked={props.active}
      tabIndex={0}
      onClick={props.onSelect}
      onKeyDown={onActivateKey(props.onSelect)}
    >
      <div className="radio-dot" />
      <div className="content">{props.children}</div>
    </div>
  );
}

// A note under a tile stands closer to it than to what follows, so it reads as the tile's own.
export function NoteBox({ children }: { children: ReactNode }) {
  return (
    <div className="mb-3 rounded-lg bg-white/5 p-3 text-[11px] text-white/50 [.fjordline-tile+&]:-mt-1" data-note>
      {children}
    </div>
  );
}

// Circular arrows: the reset and refresh buttons.
export function CircularArrowsIcon({ spinning = false }: { spinning?: boolean }) {
  return (
    <svg className={cn(spinning && "animate-spin")} width="14" height="14" viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true">
      <path d="M3 12a9 9 0 0 1 15.5-6.2L21 8" />
      <path d="M21 3v5h-5" />
      <path d="M21 12a9 9 0 0 1-15.5 6.2L3 16" />
      <path d="M3 21v-5h5" />
    </svg>
  );
}
