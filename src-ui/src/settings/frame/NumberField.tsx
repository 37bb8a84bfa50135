import { cn } from "../../lib/cn";
import type { SettingField } from "./useSettingField";

// A number the user types. A key only changes what is shown: the number is sent when the user
// ends it (Enter, or leaving the field), so the first digits of a slowly typed number are never
// stored on their own. A refused number stays in the field, marked, for the user to mend.
export function NumberInput(props: { field: SettingField<string>; label: string; min?: number; className?: string }) {
  const { field } = props;
  return (
    <input
      type="number"
      min={props.min}
      className={cn("fjordline-input w-full", field.refusal !== null && "border-red-400", props.className)}
      aria-label={props.label}
      aria-invalid={field.refusal !== null}
      value={field.shown}
      onChange={(event) => field.edit(event.target.value)}
      onBlur={field.commit}
      onKeyDown={(event) => event.key === "Enter" && field.commit()}
    />
  );
}

// Why the typed number was not saved, and the one that still is.
export function NumberRefusal(props: { field: SettingField<string>; stored: string }) {
  if (props.field.refusal === null) return null;
  return (
    <span className="mt-1 block text-red-300" role="alert" data-refusal>
      {`Not saved: ${props.field.refusal}. Stored: ${props.stored}`}
    </span>
  );
}
