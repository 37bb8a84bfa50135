import { SCROLL_VIEWPORT_ATTRIBUTE } from "./smartDrag";

// Scrolls the element's own scroll area, and no other box around it, the least that shows it
// whole: its top when it is taller than the area. Outside a scroll area it does nothing.
export function scrollIntoArea(element: HTMLElement): void {
  const area = element.parentElement?.closest<HTMLElement>(`[${SCROLL_VIEWPORT_ATTRIBUTE}]`);
  if (!area) return;
  const box = element.getBoundingClientRect();
  const view = area.getBoundingClientRect();
  // Whole pixels away from the box's edge: a scroll position is rounded, and the box's edge may
  // fall between pixels.
  if (box.top < view.top || box.height > view.height) area.scrollTop += Math.floor(box.top - view.top);
  else if (box.bottom > view.bottom) area.scrollTop += Math.ceil(box.bottom - view.bottom);
}
