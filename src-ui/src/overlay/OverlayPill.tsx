import { useEffect, useRef, useState } from "react";
import { invoke, listen, type UnlistenFn } from "../bridge";
import { cn } from "../lib/cn";
import { OverlayCheckIcon } from "./OverlayCheckIcon";
import { OverlayLevelBars, type LevelBarsHandle } from "./OverlayLevelBars";
import { overlayInputVector, SILENT_LEVELS, smoothLevels, type Levels } from "./levels";
import { overlayLook, overlayMessage } from "./overlayState";

const COPIED_HIDE_DELAY_MS = 2000;

export function OverlayPill() {
  const [visible, setVisible] = useState(false);
  const [state, setState] = useState("recording");
  // The levels of the last frame: the bars draw them, and start from them when they appear.
  const shownLevels = useRef<Levels>(SILENT_LEVELS);
  const bars = useRef<LevelBarsHandle>(null);
  const smoothed = useRef<Levels>(SILENT_LEVELS);
  const pending = useRef<Levels | null>(null);
  const frame = useRef<number | null>(null);

  useEffect(() => {
    const show = (payload: string) => {
      setState(payload);
      setVisible(true);
    };
    const hide = () => {
      setVisible(false);
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      pending.current = null;
    };
    const takeLevels = (payload: unknown) => {
      smoothed.current = smoothLevels(smoothed.current, overlayInputVector(payload));
      pending.current = smoothed.current;
      if (frame.current !== null) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = null;
        if (pending.current) {
          shownLevels.current = pending.current;
          bars.current?.draw(pending.current);
        }
        pending.current = null;
      });
    };

    console.log("[Overlay] Component mounted, setting up event listeners");
    const onMessage = (event: MessageEvent) => {
      const message = overlayMessage(event, window);
      if (message?.kind === "show") {
        console.log("[Overlay] Received postMessage show:", message.payload);
        show(message.payload);
      } else if (message?.kind === "hide") {
        console.log("[Overlay] Received postMessage hide");
        hide();
      }
    };
    window.addEventListener("message", onMessage);
    console.log("[Overlay] postMessage listener registered");

    let mounted = true;
    const unlisteners: UnlistenFn[] = [];
    const register = async () => {
      const subscriptions: Array<[string, (payload: unknown) => void]> = [
        ["show-overlay", (payload) => {
          console.log("[Overlay] Received show-overlay event:", payload);
          show(String(payload));
        }],
        ["hide-overlay", () => {
          console.log("[Overlay] Received hide-overlay event");
          hide();
        }],
        ["mic-level", takeLevels],
      ];
      for (const [name, handle] of subscriptions) {
        const unlisten = await listen(name, (event) => handle(event.payload));
        if (!mounted) return unlisten();
        unlisteners.push(unlisten);
      }
      console.log("[Overlay] Event listeners registered");
    };
    register().catch((error) =>
      console.error("[Overlay] Failed to register event listeners, only window messages remain:", error),
    );

    return () => {
      mounted = false;
      window.removeEventListener("message", onMessage);
      unlisteners.forEach((unlisten) => unlisten());
      if (frame.current !== null) cancelAnimationFrame(frame.current);
    };
  }, []);

  useEffect(() => {
    console.log("[Overlay] Visibility changed:", visible, "State:", state);
  }, [visible, state]);

  // Runs again only when the state changes: a repeated "copied" keeps the first timer.
  useEffect(() => {
    if (state !== "copied") return;
    const timer = setTimeout(() => {
      console.log("[Overlay] Auto-hiding copied notification");
      invoke("hide_overlay").catch((error) => console.error("[Overlay] Failed to auto-hide overlay:", error));
    }, COPIED_HIDE_DELAY_MS);
    return () => clearTimeout(timer);
  }, [state]);

  const look = overlayLook(state);
  return (
    <div className={cn("recording-overlay", visible && "fade-in")} role="status" aria-live="polite" aria-label={look.label}>
      <div className="overlay-middle">
        {look.content === "bars" && <OverlayLevelBars initial={shownLevels.current} ref={bars} />}
        {look.content === "dots" && (
          <span className="transcribing-text" role="status">
            ...
          </span>
        )}
        {look.content === "check" && <OverlayCheckIcon />}
      </div>
    </div>
  );
}
