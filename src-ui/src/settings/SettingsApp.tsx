import { useState } from "react";
import { PerformanceMonitor } from "../performance/PerformanceMonitor";
import { CriticalErrorListener } from "./critical/CriticalErrorListener";
import { SettingsProvider } from "./frame/SettingsContext";
import { SettingsTabRouter } from "./frame/SettingsTabRouter";
import { WindowCardSlot } from "./frame/windowCard";
import { ToastContainer } from "./toasts/ToastContainer";

export function SettingsApp() {
  const [card, setCard] = useState<HTMLElement | null>(null);
  return (
    <SettingsProvider>
      <WindowCardSlot.Provider value={setCard}>
        <SettingsTabRouter />
      </WindowCardSlot.Provider>
      <ToastContainer card={card} />
      <CriticalErrorListener />
      <PerformanceMonitor />
    </SettingsProvider>
  );
}
