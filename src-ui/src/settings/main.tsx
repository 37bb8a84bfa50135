import "../styles/globals.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { installDragRegions } from "../bridge";
import { SettingsApp } from "./SettingsApp";

installDragRegions();
createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <SettingsApp />
  </StrictMode>,
);
