import { forwardRef, useCallback, useEffect, useImperativeHandle, useRef, useState, type PointerEvent, type ReactNode } from "react";
import { SCROLL_VIEWPORT_ATTRIBUTE, SCROLL_VIEWPORT_CLASS } from "../../fjordline";

interface Thumb {
  top: number;
  height: number;
}

// A scrolling viewport with the design system's own vertical bar in place of the native one.
export const ScrollArea = forwardRef<HTMLDivElement, { className?: string; children: ReactNode }>(function ScrollArea(
  { className, children },
  forwarded,
) {
  const viewport = useRef<HTMLDivElement>(null);
  useImperativeHandle(forwarded, () => viewport.current!, []);
  const [thumb, setThumb] = useState<Thumb | null>(null);

  const measure = useCallback(() => {
    const view = viewport.current;
    if (!view) return;
    const { scrollHeight, clientHeight, scrollTop } = view;
    if (scrollHeight <= clientHeight) return setThumb(null);
    const height = Math.max(24, (clientHeight / scrollHeight) * clientHeight);
    const top = (scrollTop / (scrollHeight - clientHeight)) * (clientHeight - height);
    setThumb({ top, height });
  }, []);

  useEffect(() => {
    const view = viewport.current;
    if (!view) return;
    const observer = new ResizeObserver(measure);
    observer.observe(view);
    if (view.firstElementChild) observer.observe(view.firstElementChild);
    return () => observer.disconnect();
  }, [measure]);

  // The content moves as far as the thumb does, scaled by how much more content there is.
  const dragThumb = (event: PointerEvent<HTMLDivElement>) => {
    const view = viewport.current;
    if (!view || !thumb || event.button !== 0) return;
    event.preventDefault();
    event.stopPropagation();
    const handle = event.currentTarget;
    handle.setPointerCapture(event.pointerId);
    const startY = event.clientY;
    const startTop = view.scrollTop;
    const ratio = (view.scrollHeight - view.clientHeight) / Math.max(1, view.clientHeight - thumb.height);
    const move = (next: globalThis.PointerEvent) => {
      view.scrollTop = startTop + (next.clientY - startY) * ratio;
    };
    const end = () => {
      handle.removeEventListener("pointermove", move);
      handle.removeEventListener("pointerup", end);
      handle.removeEventListener("pointercancel", end);
    };
    handle.addEventListener("pointermove", move);
    handle.addEventListener("pointerup", end);
    handle.addEventListener("pointercancel", end);
  };

  // A press on the track pages toward it, as a native bar does.
  const pageToward = (event: PointerEvent<HTMLDivElement>) => {
    const view = viewport.current;
    if (!view || !thumb || event.button !== 0 || event.target !== event.currentTarget) return;
    const offset = event.clientY - event.currentTarget.getBoundingClientRect().top;
    const page = view.clientHeight * 0.9;
    view.scrollTop += offset < thumb.top ? -page : offset > thumb.top + thumb.height ? page : 0;
  };

  const viewportProps = { [SCROLL_VIEWPORT_ATTRIBUTE]: "" };
  return (
    <div className="relative h-full w-full overflow-hidden">
      <div
        ref={viewport}
        className={SCROLL_VIEWPORT_CLASS}
        // Our own bar below stands in for the native one.
        style={{ scrollbarWidth: "none" }}
        onScroll={measure}
        {...viewportProps}
      >
        <div className={className}>{children}</div>
      </div>
      {thumb && (
        <div className="scrollbar-track absolute top-0 right-0 bottom-0" data-no-drag="true" onPointerDown={pageToward}>
          <div
            className="scrollbar-thumb absolute right-px left-px"
            data-no-drag="true"
            onPointerDown={dragThumb}
            style={{ top: thumb.top, height: thumb.height }}
          />
        </div>
      )}
    </div>
  );
});
