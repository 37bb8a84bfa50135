import "../styles/globals.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "../bridge";
import { OnboardingApp } from "./OnboardingApp";

installDragRegions();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <OnboardingApp />
  </StrictMode>,
);
