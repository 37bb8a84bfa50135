import { getCurrentWindow } from "./window";

export const DRAG_REGION_ATTRIBUTE = "data-drag-region";

function dragRegionOf(target: EventTarget | null): Element | null {
  const node = target as Node | null;
  const element = node && node.nodeType === 1 ? (node as Element) : (node?.parentElement ?? null);
  return element?.closest(`[${DRAG_REGION_ATTRIBUTE}]`) ?? null;
}

// The framework's drag strip: a primary press on a marked element moves the window, a double
// press toggles its maximized state.
export function installDragRegions(doc: Document = document): () => void {
  const onPress = (event: MouseEvent) => {
    if (event.button !== 0 || !dragRegionOf(event.target)) return;
    const window = getCurrentWindow();
    const request = event.detail === 2 ? window.toggleMaximize() : window.startDragging();
    request.catch((error) => console.debug("[drag-region] request failed", error));
  };
  doc.addEventListener("mousedown", onPress);
  return () => doc.removeEventListener("mousedown", onPress);
}
