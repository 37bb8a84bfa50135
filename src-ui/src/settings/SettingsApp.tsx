import { PerformanceMonitor } from "../performance/PerformanceMonitor";
import { CriticalErrorListener } from "./critical/CriticalErrorListener";
import { SettingsProvider } from "./frame/SettingsContext";
import { SettingsTabRouter } from "./frame/SettingsTabRouter";
import { ToastContainer } from "./toasts/ToastContainer";

export function SettingsApp() {
  return (
    <SettingsProvider>
      <SettingsTabRouter />
      <ToastContainer />
      <CriticalErrorListener />
      <PerformanceMonitor />
    </SettingsProvider>
  );
}
