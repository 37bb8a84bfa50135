import { forwardRef } from "react";
import { cn } from "../lib/cn";
import { optionId, type Choice } from "./dropdownChoices";

interface Props {
  id: string;
  label?: string;
  choices: readonly Choice[];
  active: number;
  onHover: (index: number) => void;
  onChoose: (index: number) => void;
}

// The open list, shown as a popover: in the top layer, the window frame's transform, blur and
// clipping do not reach it, so it is placed against the window itself.
export const DropdownList = forwardRef<HTMLDivElement, Props>(function DropdownList({ id, label, choices, active, onHover, onChoose }, ref) {
  return (
    <div
      ref={ref}
      id={id}
      popover="manual"
      role="listbox"
      aria-label={label}
      className="dropdown-list"
      data-no-drag="true"
      // The control keeps the focus, and with it the keys, while the pointer picks.
      onMouseDown={(event) => event.preventDefault()}
    >
      {choices.map((choice, index) => (
        <div
          key={index}
          id={optionId(id, index)}
          role="option"
          className={cn("dropdown-option", index === active && "active")}
          aria-selected={choice.selected}
          aria-disabled={choice.disabled || undefined}
          title={choice.label}
          data-value={choice.value}
          onMouseMove={() => index !== active && !choice.disabled && onHover(index)}
          onClick={() => onChoose(index)}
        >
          {choice.label}
        </div>
      ))}
    </div>
  );
});
