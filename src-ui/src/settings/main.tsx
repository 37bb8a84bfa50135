import "../styles/globals.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "../bridge";
import { PerformanceMonitor } from "../performance/PerformanceMonitor";
import { SettingsWindow } from "./SettingsWindow";

installDragRegions();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsWindow />
    <PerformanceMonitor />
  </StrictMode>,
);
