import "../styles/globals.css";
import "./overlay.css";
import { createRoot } from "react-dom/client";
import { PerformanceMonitor } from "../performance/PerformanceMonitor";
import { OverlayPill } from "./OverlayPill";

createRoot(document.getElementById("overlay-root")!).render(
  <>
    <OverlayPill />
    <PerformanceMonitor />
  </>,
);
