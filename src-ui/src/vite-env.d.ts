/// <reference types="vite/client" />

interface ImportMetaEnv {
  // Build switch of the interaction trace: "1", "true", "yes" or "on" turn it on.
  readonly VITE_UI_TRACE?: string;
}
