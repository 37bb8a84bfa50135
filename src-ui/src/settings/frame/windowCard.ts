import { createContext } from "react";

// Where the settings window's card is told to the toasts, which are drawn inside it: beside the
// card the window is transparent. The frame hands its card over once drawn, null once gone.
export const WindowCardSlot = createContext<(card: HTMLElement | null) => void>(() => {});
