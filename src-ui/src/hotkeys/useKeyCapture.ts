import { type RefObject, useEffect, useRef, useState } from "react";
import { keyToken } from "./keyTokens";

// While active, takes every key press and release on the page before anything else: Escape
// ends with no keys; otherwise the capture ends with the keys in pressed order once all are
// released. With `inside`, a click anywhere else also ends it with no keys. A capture ends
// once. `captured` is the list so far, for display.
export function useKeyCapture(
  active: boolean,
  onEnd: (tokens: string[]) => void,
  inside?: RefObject<HTMLElement | null>,
): string[] {
  const [captured, setCaptured] = useState<string[]>([]);
  const ended = useRef(onEnd);
  ended.current = onEnd;

  useEffect(() => {
    if (!active) return;
    let list: string[] = [];
    const held = new Set<string>();
    let done = false;
    setCaptured([]);
    const end = (tokens: string[]) => {
      done = true;
      ended.current(tokens);
    };
    const swallow = (event: Event) => {
      event.preventDefault();
      event.stopPropagation();
    };
    const onDown = (event: KeyboardEvent) => {
      swallow(event);
      if (done) return;
      if (event.code === "Escape") return end([]);
      const token = keyToken(event.code, event.key);
      held.add(token);
      if (!list.includes(token)) {
        list = [...list, token];
        setCaptured(list);
      }
    };
    const onUp = (event: KeyboardEvent) => {
      swallow(event);
      if (done) return;
      held.delete(keyToken(event.code, event.key));
      if (held.size === 0 && list.length > 0) end(list);
    };
    const onClick = (event: MouseEvent) => {
      if (done || inside?.current?.contains(event.target as Node)) return;
      end([]);
    };
    window.addEventListener("keydown", onDown, true);
    window.addEventListener("keyup", onUp, true);
    if (inside) window.addEventListener("click", onClick, true);
    return () => {
      window.removeEventListener("keydown", onDown, true);
      window.removeEventListener("keyup", onUp, true);
      if (inside) window.removeEventListener("click", onClick, true);
    };
  }, [active, inside]);

  return captured;
}
