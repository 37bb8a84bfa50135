import type { Page } from "playwright-core";

// How a tile lays out its parts: "column" when its description stands above its controls.
export type Stacking = Record<string, "row" | "column">;

// Runs in the page: every fault of the drawn layout as one line of text.
function findFaults(stacking: Stacking): string[] {
  const faults: string[] = [];
  const name = (el: Element) => {
    const text = (el.textContent ?? "").trim().replace(/\s+/g, " ").slice(0, 40);
    return `<${el.tagName.toLowerCase()} class="${el.getAttribute("class") ?? ""}"> "${text}"`;
  };
  type Box = { left: number; top: number; right: number; bottom: number };
  const meet = (a: Box, b: Box): Box | null => {
    const box = { left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) };
    return box.right - box.left > 1 && box.bottom - box.top > 1 ? box : null;
  };
  const hidden = (el: Element) => {
    for (let at: Element | null = el; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (style.visibility === "hidden" || style.opacity === "0" || style.display === "none") return true;
    }
    return false;
  };
  // The part of a box that its clipping ancestors let through, or null when none does.
  // A text is clipped by its own element too, a control only by those around it.
  const visiblePart = (el: Element, box: Box, self = false): Box | null => {
    let seen: Box | null = box;
    for (let at = self ? el : el.parentElement; at && seen; at = at.parentElement) {
      if (getComputedStyle(at).overflow !== "visible") seen = meet(seen, at.getBoundingClientRect());
    }
    return seen && meet(seen, { left: 0, top: 0, right: innerWidth, bottom: innerHeight });
  };

  // Text boxes: each text node's line boxes, with the element that draws it.
  const texts: { el: Element; lines: DOMRect[] }[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement!;
    if (!node.textContent?.trim() || el.closest("select, option, script, style") || hidden(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const lines = [...range.getClientRects()].filter((r) => r.width > 1 && r.height > 1);
    if (lines.length > 0) texts.push({ el, lines });
  }

  for (const { el, lines } of texts) {
    const words = (el.textContent ?? "").trim().split(/\s+/).length;
    const rows = new Set(lines.map((r) => Math.round(r.top / 4))).size;
    // A long path may take several lines; a column narrower than a few words may not.
    const width = Math.max(...lines.map((r) => r.width));
    const narrow = width < 12 * parseFloat(getComputedStyle(el).fontSize);
    if (words >= 3 && rows >= 3 && words / rows < 2 && narrow) faults.push(`squeezed: ${words} words on ${rows} lines: ${name(el)}`);
  }

  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      const [a, b] = [texts[i], texts[j]];
      if (a.el === b.el || a.el.contains(b.el) || b.el.contains(a.el)) continue;
      const overlap = a.lines.some((ra) => b.lines.some((rb) => meet(ra, rb) && visiblePart(a.el, meet(ra, rb)!, true) && visiblePart(b.el, meet(ra, rb)!, true)));
      if (overlap) faults.push(`overlap: ${name(a.el)} and ${name(b.el)}`);
    }
  }

  // Nothing of the page's content may show under the window controls, at any scroll position.
  const controls = document.querySelector(".window-controls");
  if (controls) {
    const guard = controls.getBoundingClientRect();
    for (const { el, lines } of texts) {
      if (el.closest(".window-controls")) continue;
      if (lines.some((line) => meet(line, guard) && visiblePart(el, meet(line, guard)!, true))) faults.push(`text under the window controls: ${name(el)}`);
    }
    for (const el of document.querySelectorAll(".main-content :is(button, input, select, textarea, .fjordline-tile), [data-step] :is(button, input, select, textarea, .fjordline-tile)")) {
      if (hidden(el)) continue;
      const part = visiblePart(el, el.getBoundingClientRect());
      if (part && meet(part, guard)) faults.push(`control under the window controls: ${name(el)}`);
    }
    for (const el of document.querySelectorAll<HTMLElement>(".main-content *, [data-step] *")) {
      if (el.scrollHeight <= el.clientHeight || !/(auto|scroll)/.test(getComputedStyle(el).overflowY)) continue;
      const part = visiblePart(el, el.getBoundingClientRect());
      if (part && meet(part, guard)) faults.push(`scrolls under the window controls: ${name(el)}`);
    }
  }

  // A section header keeps the same distance to what follows it on every tab.
  for (const header of document.querySelectorAll(".main-content .fjordline-section-header")) {
    const bottom = header.getBoundingClientRect().bottom;
    let at: Element | null = header;
    let below: Element | null = null;
    while (at && !below) {
      let next = at.nextElementSibling;
      while (next && next.getBoundingClientRect().top < bottom - 1) next = next.nextElementSibling;
      below = next;
      at = at.parentElement?.closest(".main-content") ? at.parentElement : null;
    }
    if (!below) continue;
    const gap = Math.round(below.getBoundingClientRect().top - bottom);
    if (Math.abs(gap - 16) > 1) faults.push(`spacing: ${gap} px below ${name(header)}`);
  }

  // Everything a step or tab shows lies inside the boxes that clip it, focus rings included; a
  // scrolling box may hold more than it shows. The viewport counts once the window card fits it.
  const card = document.querySelector(".window-stack")?.getBoundingClientRect();
  const cardFits = card && card.top >= 0 && card.left >= 0 && card.bottom <= innerHeight && card.right <= innerWidth;
  const cutBy = (el: Element, box: Box): Element | "the viewport" | null => {
    for (let at = el.parentElement; at; at = at.parentElement) {
      const style = getComputedStyle(at);
      if (/(auto|scroll)/.test(style.overflowY)) return null;
      if (style.overflow === "visible" || style.textOverflow === "ellipsis") continue;
      const edge = at.getBoundingClientRect();
      if (box.left < edge.left - 0.5 || box.top < edge.top - 0.5 || box.right > edge.right + 0.5 || box.bottom > edge.bottom + 0.5) return at;
    }
    const outside = box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight;
    return cardFits && outside ? "the viewport" : null;
  };
  const ring = 4;
  const shown = [...document.querySelectorAll(".main-content *, [data-step] *")].filter((el) => !hidden(el) && !el.closest("select"));
  for (const el of shown) {
    if (!el.matches("button, input, select, textarea, [tabindex], .fjordline-tile")) continue;
    const r = el.getBoundingClientRect();
    if (r.width < 1 || r.height < 1) continue;
    const by = cutBy(el, { left: r.left - ring, top: r.top - ring, right: r.right + ring, bottom: r.bottom + ring });
    if (by) faults.push(`cut off by ${by === "the viewport" ? by : name(by)}: ${name(el)}`);
  }
  for (const { el, lines } of texts) {
    if (!el.closest(".main-content, [data-step]")) continue;
    const line = lines.find((box) => cutBy(el, box));
    if (line) faults.push(`text cut off by ${name(cutBy(el, line) as Element)}: ${name(el)}`);
  }

  // A block that starts earlier in the page, and does not hold the element, ends above it.
  const flowBoxes = [...document.querySelectorAll(".main-content *")].filter((el) => {
    const r = el.getBoundingClientRect();
    return r.height > 0 && !hidden(el) && !["absolute", "fixed"].includes(getComputedStyle(el).position);
  });
  const bottomBefore = (target: Element) => {
    let bottom = -Infinity;
    for (const el of flowBoxes) {
      if (el.contains(target) || !(el.compareDocumentPosition(target) & Node.DOCUMENT_POSITION_FOLLOWING)) continue;
      bottom = Math.max(bottom, el.getBoundingClientRect().bottom);
    }
    return bottom;
  };

  // Sections stand 32 px apart on every tab, and each header's rule spans the content.
  for (const header of document.querySelectorAll(".main-content .fjordline-section-header")) {
    const box = header.getBoundingClientRect();
    const above = bottomBefore(header);
    if (above > -Infinity && Math.abs(box.top - above - 32) > 1) faults.push(`spacing: ${Math.round(box.top - above)} px above ${name(header)}`);
    // The padded box inside the scroll viewport holds the tab.
    const content = header.closest("[data-scroll-area-viewport] > *");
    if (content) {
      const style = getComputedStyle(content);
      const width = content.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
      if (Math.abs(box.width - width) > 1) faults.push(`rule: ${Math.round(box.width)} px wide, not ${Math.round(width)}, under ${name(header)}`);
    }
  }

  // A note under a tile stands closer to it than to what follows.
  for (const note of document.querySelectorAll(".main-content [data-note]")) {
    const previous = note.previousElementSibling;
    if (!previous?.matches(".fjordline-tile")) continue;
    const box = note.getBoundingClientRect();
    const above = Math.round(box.top - previous.getBoundingClientRect().bottom);
    const next = flowBoxes.find((el) => !note.contains(el) && !el.contains(note) && el.getBoundingClientRect().top >= box.bottom - 0.5 && note.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING);
    const below = next ? Math.round(next.getBoundingClientRect().top - box.bottom) : Infinity;
    if (above > 8 || below < 12) faults.push(`note: ${above} px below its tile and ${below} px above what follows: ${name(note)}`);
  }

  // A tile that stacks a control under its description leaves the same room between them.
  for (const tile of document.querySelectorAll(".main-content .fjordline-tile")) {
    if (!getComputedStyle(tile).flexDirection.startsWith("column")) continue;
    const text = tile.querySelector(":scope > .content, :scope > * > .content");
    const block = text?.parentElement === tile ? text : text?.parentElement;
    const control = block?.nextElementSibling;
    if (!text || !control) continue;
    const gap = Math.round(control.getBoundingClientRect().top - text.querySelector(".description")!.getBoundingClientRect().bottom);
    if (Math.abs(gap - 18) > 1) faults.push(`tile spacing: ${gap} px between the description and the control of ${name(tile)}`);
  }

  // Blocks drawn centred: the empty-state text in its tile, the step's content in its area.
  const centreOf = (box: Box) => (box.left + box.right) / 2;
  for (const [el, around] of [
    ...[...document.querySelectorAll(".fjordline-empty-state")].map((el) => [el, el.closest(".fjordline-tile")] as const),
    ...[...document.querySelectorAll("[data-step] > *")].map((el) => [el, el.parentElement] as const),
  ]) {
    if (!around || hidden(el)) continue;
    const style = getComputedStyle(around);
    const outer = around.getBoundingClientRect();
    const inner = { left: outer.left + parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft), right: outer.right - parseFloat(style.borderRightWidth) - parseFloat(style.paddingRight), top: 0, bottom: 0 };
    const off = centreOf(el.getBoundingClientRect()) - centreOf(inner);
    if (Math.abs(off) > 1) faults.push(`off centre by ${Math.round(off)} px: ${name(el)}`);
    for (const child of el.querySelectorAll("*")) {
      if (child.matches("span, br") || hidden(child)) continue;
      const shift = centreOf(child.getBoundingClientRect()) - centreOf(el.getBoundingClientRect());
      if (Math.abs(shift) > 1 && !el.matches("[data-step] > *")) faults.push(`off centre by ${Math.round(shift)} px: ${name(child)}`);
    }
  }

  // The lines of one left-aligned text block, and of any text in a tile, share their left edge.
  for (const block of document.querySelectorAll(".main-content *, [data-step] *")) {
    const style = getComputedStyle(block);
    if (style.display.startsWith("inline") || hidden(block) || block.closest(".fjordline-empty-state, button, select")) continue;
    if ((style.textAlign === "center" && !block.closest(".fjordline-tile")) || ["right", "end"].includes(style.textAlign)) continue;
    if ([...block.children].some((child) => !getComputedStyle(child).display.startsWith("inline") && child.tagName !== "BR")) continue;
    const range = document.createRange();
    range.selectNodeContents(block);
    const starts = new Map<number, number>();
    for (const r of range.getClientRects()) {
      if (r.width < 1 || r.height < 1) continue;
      const row = Math.round(r.top / 4);
      starts.set(row, Math.min(starts.get(row) ?? Infinity, r.left));
    }
    const lefts = [...starts.values()];
    if (lefts.length > 1 && Math.max(...lefts) - Math.min(...lefts) > 1) faults.push(`ragged left edge: ${name(block)}`);
  }

  for (const [selector, direction] of Object.entries(stacking)) {
    for (const el of document.querySelectorAll(selector)) {
      const drawn = getComputedStyle(el).flexDirection;
      if (!drawn.startsWith(direction)) faults.push(`stacking: ${selector} is ${drawn}, not ${direction}`);
      // A row keeps its parts side by side: none wraps under another.
      const parts = [...el.children].filter((child) => !hidden(child)).map((child) => child.getBoundingClientRect());
      if (direction === "row" && parts.some((a) => parts.some((b) => a.top >= b.bottom - 1))) faults.push(`stacking: ${selector} wraps a part under another`);
    }
  }
  return faults;
}

export function layoutFaults(page: Page, stacking: Stacking): Promise<string[]> {
  return page.evaluate(findFaults, stacking);
}
