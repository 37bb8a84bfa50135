export const ONBOARDING_STEPS = ["welcome", "permissions", "model", "language", "hotkey", "complete"] as const;
export type OnboardingStep = (typeof ONBOARDING_STEPS)[number];

// The held settings record, as the steps read and update it.
export type HeldSettings = Record<string, unknown> & {
  model_path?: string | null;
  selected_language?: string | null;
  hotkey?: string | null;
};

export interface StepProps {
  settings: HeldSettings;
  // The record as it is now, for handlers that outlive a render.
  held: () => HeldSettings;
  // The held record takes a stored value.
  hold: (key: string, value: unknown) => void;
  next: () => void;
  back: () => void;
  setError: (error: string | null) => void;
}
