import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";

// The shown auto-start value follows the operating system; only the newest query's answer counts.
export function useAutostart() {
  const [enabled, setEnabled] = useState(false);
  const counter = useRef(0);
  const query = useCallback(async () => {
    const mine = ++counter.current;
    try {
      const answer = await invoke<boolean>("get_autostart_enabled");
      if (mine === counter.current) setEnabled(Boolean(answer));
    } catch (error) {
      if (mine === counter.current) console.warn("Failed to query OS autostart state:", error);
    }
  }, []);
  useEffect(() => {
    void query();
  }, [query]);
  return { enabled, setEnabled, query };
}
