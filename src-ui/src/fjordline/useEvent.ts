import { useEffect, useRef } from "react";
import { listen, type BridgeEvent } from "../bridge";

// Listens to a native event for as long as the component is mounted; the handler may change
// between renders without a new subscription. A refused subscription leaves the event unheard.
export function useEvent<T>(event: string, handler: (payload: T, raw: BridgeEvent<T>) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let mounted = true;
    listen<T>(event, (raw) => {
      if (mounted) latest.current(raw.payload, raw);
    })
      .then((stop) => (mounted ? (unlisten = stop) : stop()))
      .catch((error) => console.warn(`Failed to listen to ${event}:`, error));
    return () => {
      mounted = false;
      unlisten?.();
    };
  }, [event]);
}
