// Where the drop-down's open list goes: under its control when it fits, above when there is
// more room there, always inside the box it may be drawn in (the window's card: beside it the
// window is transparent), scrolling in whatever height it is given.

export const EDGE_PX = 8;
export const CONTROL_GAP_PX = 4;

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Placement {
  left: number;
  top: number;
  width: number;
  maxHeight: number;
  upward: boolean;
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

// Less room than this on both sides, and the list covers its control instead of shrinking to
// a sliver.
export const LEAST_ROOM_PX = 96;

// `list` is the list's own size, unbounded; `bounds` the box it is drawn in, `EDGE_PX` inside
// its edges.
export function placeList(control: Rect, list: Size, bounds: Rect): Placement {
  const first = bounds.top + EDGE_PX;
  const last = bounds.bottom - EDGE_PX;
  const room = Math.max(0, last - first);
  const below = last - (control.bottom + CONTROL_GAP_PX);
  const above = control.top - CONTROL_GAP_PX - first;
  const width = Math.min(list.width, Math.max(0, bounds.right - bounds.left - 2 * EDGE_PX));
  const left = clamp(control.left, bounds.left + EDGE_PX, bounds.right - EDGE_PX - width);
  const place = (top: number, maxHeight: number, upward: boolean): Placement => {
    const height = clamp(maxHeight, 0, room);
    return { left, top: clamp(top, first, last - height), width, maxHeight: height, upward };
  };

  if (list.height <= below) return place(control.bottom + CONTROL_GAP_PX, list.height, false);
  const enough = Math.min(list.height, LEAST_ROOM_PX);
  if (below < enough && above < enough) return place(control.top, list.height, false);
  if (above > below) {
    const height = Math.min(list.height, above);
    return place(control.top - CONTROL_GAP_PX - height, height, true);
  }
  return place(control.bottom + CONTROL_GAP_PX, below, false);
}
