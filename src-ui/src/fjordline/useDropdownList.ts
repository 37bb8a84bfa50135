import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type RefObject } from "react";
import { choicesOf, edgeChoice, findByTyping, openingChoice, optionId, sameChoices, stepChoice, stepValue, type Choice } from "./dropdownChoices";
import { placeList, type Rect } from "./dropdownPlacement";

// Letters typed further apart than this start a new search.
const TYPING_PAUSE_MS = 1000;

// The open list of a select element, drawn by the page: the engine's own list is a native menu
// that the page's styles do not reach (light, and as wide as the longest name). The select stays
// the control: its value, its change events and its disabled state are the page's as before.
export function useDropdownList(select: RefObject<HTMLSelectElement | null>) {
  const listId = useId();
  const list = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const [choices, setChoices] = useState<Choice[]>([]);
  const [active, setActive] = useState(-1);
  const typed = useRef({ text: "", at: 0 });

  const hide = useCallback(() => {
    setOpen(false);
    typed.current = { text: "", at: 0 };
  }, []);

  const show = () => {
    const control = select.current;
    if (!control || control.disabled) return;
    const offered = choicesOf(control);
    setChoices(offered);
    setActive(openingChoice(offered));
    setOpen(true);
    control.focus({ preventScroll: true });
  };

  const choose = (index: number) => {
    const control = select.current;
    const choice = choices[index];
    if (!control || !choice || choice.disabled) return;
    hide();
    if (control.value !== choice.value) pick(control, choice.value);
  };

  // The closed control's arrows step it here, not in the engine: some engines send no change
  // for their own steps, which left the page showing a value it never heard of.
  const stepClosed = (step: 1 | -1) => {
    const control = select.current;
    if (!control) return;
    const offered = choicesOf(control);
    const at = stepValue(offered, control.selectedIndex, step);
    if (at !== control.selectedIndex) pick(control, offered[at].value);
  };

  const typing = (at: number) => typed.current.text !== "" && at - typed.current.at <= TYPING_PAUSE_MS;
  const findTyped = (letter: string, at: number) => {
    const text = typing(at) ? typed.current.text + letter : letter;
    typed.current = { text, at };
    setActive((from) => findByTyping(choices, from, text));
  };

  const onMouseDown = (event: MouseEvent<HTMLSelectElement>) => {
    if (event.button !== 0) return;
    // Keeps the engine's list shut; the press still focuses the control.
    event.preventDefault();
    if (open) hide();
    else show();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLSelectElement>) => {
    const { key, altKey, ctrlKey, metaKey } = event;
    if (!open) {
      // The keys that open the engine's list open ours; arrows alone step the closed control.
      if (key === "Enter" || key === " " || key === "F4" || (altKey && (key === "ArrowDown" || key === "ArrowUp"))) {
        event.preventDefault();
        show();
      } else if ((key === "ArrowDown" || key === "ArrowUp") && !ctrlKey && !metaKey) {
        event.preventDefault();
        stepClosed(key === "ArrowDown" ? 1 : -1);
      }
      return;
    }
    if (key === "Tab") return hide();
    if (key === "Escape") {
      // The list closes; nothing behind it hears this Escape.
      event.stopPropagation();
      hide();
    } else if (key === "Enter" || (altKey && (key === "ArrowDown" || key === "ArrowUp"))) choose(active);
    else if (key === " " && !typing(event.timeStamp)) choose(active);
    else if (key === "ArrowDown" || key === "ArrowUp") setActive((from) => stepChoice(choices, from, key === "ArrowDown" ? 1 : -1));
    else if (key === "Home" || key === "End") setActive(edgeChoice(choices, key === "Home" ? "first" : "last"));
    else if (key.length === 1 && !ctrlKey && !metaKey && !altKey) findTyped(key, event.timeStamp);
    // Shortcuts pass; every other key would step the closed control's value under the list.
    else if (ctrlKey || metaKey) return;
    event.preventDefault();
  };

  // While open: the options follow the page's, a disabled control closes its list, and the list
  // is placed again after every render.
  useLayoutEffect(() => {
    const control = select.current;
    const shown = list.current;
    if (!open || !control || !shown) return;
    if (control.disabled) {
      hide();
      return;
    }
    if (!shown.matches(":popover-open")) shown.showPopover();
    const offered = choicesOf(control);
    if (!sameChoices(offered, choices)) {
      setChoices(offered);
      setActive((from) => (from < offered.length && !offered[from]?.disabled ? from : openingChoice(offered)));
      return;
    }
    place(control, shown);
  });

  // The active option in sight, in the list's own scroll only.
  useLayoutEffect(() => {
    const shown = list.current;
    const option = shown?.children[active] as HTMLElement | undefined;
    if (!shown || !option) return;
    if (option.offsetTop < shown.scrollTop) shown.scrollTop = option.offsetTop;
    else if (option.offsetTop + option.offsetHeight > shown.scrollTop + shown.clientHeight)
      shown.scrollTop = option.offsetTop + option.offsetHeight - shown.clientHeight;
  }, [open, active, choices]);

  // A press or a wheel turn anywhere else closes it; a scroll or a resize that the user did not
  // start there (focus, layout) only places it again beside its control.
  useEffect(() => {
    if (!open) return;
    const within = (event: Event, element: Element | null) => event.target instanceof Node && element?.contains(event.target) === true;
    // The control's own press opens and closes the list itself.
    const onPress = (event: Event) => !within(event, select.current) && !within(event, list.current) && hide();
    const onWheel = (event: Event) => !within(event, list.current) && hide();
    const onMove = (event: Event) => !within(event, list.current) && select.current && list.current && place(select.current, list.current);
    document.addEventListener("pointerdown", onPress, true);
    document.addEventListener("wheel", onWheel, { capture: true, passive: true });
    document.addEventListener("scroll", onMove, true);
    window.addEventListener("resize", onMove);
    return () => {
      document.removeEventListener("pointerdown", onPress, true);
      document.removeEventListener("wheel", onWheel, { capture: true });
      document.removeEventListener("scroll", onMove, true);
      window.removeEventListener("resize", onMove);
    };
  }, [open, hide, select]);

  return {
    open,
    listProps: { id: listId, ref: list, choices, active, onHover: setActive, onChoose: choose },
    controlProps: {
      onMouseDown,
      onKeyDown,
      onBlur: hide,
      "aria-haspopup": "listbox" as const,
      "aria-expanded": open,
      "aria-controls": open ? listId : undefined,
      "aria-activedescendant": open && active >= 0 ? optionId(listId, active) : undefined,
    },
  };
}

// The framed windows' card; a page without one gives the list the whole window.
const CARD_SELECTOR = ".window-stack";

function bounds(control: HTMLSelectElement): Rect {
  const card = control.closest(CARD_SELECTOR);
  return card ? card.getBoundingClientRect() : { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight };
}

// As a pick in the engine's own list: the value, then input and change.
function pick(control: HTMLSelectElement, value: string): void {
  control.value = value;
  control.dispatchEvent(new Event("input", { bubbles: true }));
  control.dispatchEvent(new Event("change", { bubbles: true }));
}

function place(control: HTMLSelectElement, shown: HTMLDivElement): void {
  const box = control.getBoundingClientRect();
  // Its own size first, unbounded but never narrower than the control; the measure loses the
  // list's own scroll, which is given back.
  const scrolled = shown.scrollTop;
  Object.assign(shown.style, { width: "", maxHeight: "none", minWidth: `${box.width}px` });
  const spot = placeList(box, { width: shown.offsetWidth, height: shown.offsetHeight }, bounds(control));
  Object.assign(shown.style, {
    left: `${spot.left}px`,
    top: `${spot.top}px`,
    width: `${spot.width}px`,
    minWidth: `${Math.min(box.width, spot.width)}px`,
    maxHeight: `${spot.maxHeight}px`,
  });
  shown.scrollTop = scrolled;
}
