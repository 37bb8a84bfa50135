import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../bridge";
import { useSmartWindowDrag, useUiInteractionTrace } from "../fjordline";
import { OnboardingLayout } from "./OnboardingLayout";
import { ONBOARDING_STEPS, type HeldSettings, type OnboardingStep, type StepProps } from "./onboardingSteps";
import { CompleteStep } from "./steps/CompleteStep";
import { HotkeyStep } from "./steps/HotkeyStep";
import { LanguageStep } from "./steps/LanguageStep";
import { ModelStep } from "./steps/ModelStep";
import { PermissionsStep } from "./steps/PermissionsStep";
import { WelcomeStep } from "./steps/WelcomeStep";

const STEP_COMPONENTS: Record<OnboardingStep, (props: StepProps) => React.JSX.Element> = {
  welcome: WelcomeStep,
  permissions: PermissionsStep,
  model: ModelStep,
  language: LanguageStep,
  hotkey: HotkeyStep,
  complete: CompleteStep,
};

export function OnboardingApp() {
  useSmartWindowDrag();
  useUiInteractionTrace("onboarding-window");
  const [step, setStep] = useState<OnboardingStep>("welcome");
  const [settings, setSettings] = useState<HeldSettings | null>(null);
  const [error, setError] = useState<string | null>(null);
  const settingsRef = useRef<HeldSettings | null>(null);

  useEffect(() => {
    invoke<HeldSettings>("get_settings")
      .then((record) => {
        settingsRef.current = record;
        setSettings(record);
      })
      .catch((failure) => {
        console.error("Failed to load settings:", failure);
        setError("Failed to load settings");
      });
  }, []);

  const held = useCallback(() => settingsRef.current ?? {}, []);
  const hold = useCallback((key: string, value: unknown) => {
    settingsRef.current = { ...settingsRef.current, [key]: value };
    setSettings(settingsRef.current);
  }, []);
  const move = (by: number) => {
    const index = ONBOARDING_STEPS.indexOf(step) + by;
    if (index >= 0 && index < ONBOARDING_STEPS.length) setStep(ONBOARDING_STEPS[index]);
  };

  const Step = STEP_COMPONENTS[step];
  return (
    <OnboardingLayout step={settings ? step : null} error={error}>
      {settings ? (
        <Step key={step} settings={settings} held={held} hold={hold} next={() => move(1)} back={() => move(-1)} setError={setError} />
      ) : (
        <p className="text-white/50">Loading...</p>
      )}
    </OnboardingLayout>
  );
}
