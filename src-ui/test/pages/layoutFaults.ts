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

  for (const [selector, direction] of Object.entries(stacking)) {
    for (const el of document.querySelectorAll(selector)) {
      const drawn = getComputedStyle(el).flexDirection;
      if (!drawn.startsWith(direction)) faults.push(`stacking: ${selector} is ${drawn}, not ${direction}`);
    }
  }
  return faults;
}

export function layoutFaults(page: Page, stacking: Stacking): Promise<string[]> {
  return page.evaluate(findFaults, stacking);
}
