import "../styles/globals.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "../bridge";
import { OnboardingWindow } from "./OnboardingWindow";

installDragRegions();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <OnboardingWindow />
  </StrictMode>,
);
