import { getCurrentWindow } from "../bridge";

function run(action: "minimize" | "hide" | "close") {
  getCurrentWindow()[action]().catch((error) => console.error(`Failed to ${action} window:`, error));
}

// The settings window's Close only hides it, so the page and its state live on; the wizard's
// really closes its window.
export function WindowControls({ closeAction = "hide" }: { closeAction?: "hide" | "close" }) {
  return (
    <div className="window-controls right">
      <button type="button" className="window-control-btn" title="Minimize" aria-label="Minimize" onClick={() => run("minimize")}>
        <svg viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
          <line x1="2" y1="5" x2="8" y2="5" />
        </svg>
      </button>
      <button type="button" className="window-control-btn close" title="Close" aria-label="Close" onClick={() => run(closeAction)}>
        <svg viewBox="0 0 10 10" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
          <line x1="2" y1="2" x2="8" y2="8" />
          <line x1="8" y1="2" x2="2" y2="8" />
        </svg>
      </button>
    </div>
  );
}
