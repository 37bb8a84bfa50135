import { beforeEach, describe, expect, it } from "vitest";
import { classifyTarget, INTERACTIVE_SELECTORS, smartDragDecision } from "../../src/fjordline";

function page(html: string): void {
  document.body.innerHTML = html;
}
const byId = (id: string) => document.getElementById(id)!;

describe("smartDragDecision", () => {
  beforeEach(() =>
    page(`
      <div id="plain"><span id="text-holder">Some words</span></div>
      <div data-drag-region><div id="in-region">strip</div></div>
      <div class="scrollbar-viewport" id="viewport"><div id="block-in-viewport">card</div></div>
      <div data-scroll-area-viewport id="component-viewport"></div>
      <div data-no-drag="true"><div id="exempt-child"></div></div>
      <div data-no-drag="false"><div id="not-exempt-child"></div></div>
    `),
  );

  const cases: Array<[string, number, () => unknown, string]> = [
    ["right button", 2, () => byId("plain"), "skip-non-left-button"],
    ["middle button", 1, () => byId("plain"), "skip-non-left-button"],
    ["text node resolves to its block", 0, () => byId("text-holder").firstChild, "start-window-drag"],
    ["detached text node", 0, () => document.createTextNode("x"), "skip-unresolvable-target"],
    ["no target", 0, () => null, "skip-unresolvable-target"],
    ["plain object", 0, () => ({}), "skip-unresolvable-target"],
    ["inside the framework drag region", 0, () => byId("in-region"), "skip-framework-drag-region"],
    ["the scroll viewport itself", 0, () => byId("viewport"), "skip-interactive-target"],
    ["the scroll component's viewport", 0, () => byId("component-viewport"), "skip-interactive-target"],
    ["a block inside the scroll viewport", 0, () => byId("block-in-viewport"), "start-window-drag"],
    ["descendant of data-no-drag=true", 0, () => byId("exempt-child"), "skip-interactive-target"],
    ["data-no-drag other than true", 0, () => byId("not-exempt-child"), "start-window-drag"],
  ];
  it.each(cases)("%s", (_name, button, target, expected) => {
    expect(smartDragDecision(button, target())).toBe(expected);
  });

  // Each interactive kind, probed through a child so the ancestor search is what decides.
  const interactiveHosts = INTERACTIVE_SELECTORS.map((selector): [string, string] => {
    const attrs = [...selector.matchAll(/\[([\w-]+)(?:="([^"]*)")?\]/g)]
      .map(([, name, value]) => `${name}="${value ?? "x"}"`)
      .join(" ");
    const classes = [...selector.matchAll(/\.([\w-]+)/g)].map(([, name]) => name).join(" ");
    const tag = /^[a-z]+/.exec(selector)?.[0] ?? "div";
    return [selector, `<${tag} ${attrs} class="${classes}"><i id="probe">x</i></${tag}>`];
  });
  it.each(interactiveHosts)("a descendant of %s is not dragged", (_selector, html) => {
    const host = document.createElement(html.startsWith("<option") ? "select" : "div");
    host.innerHTML = html;
    document.body.append(host);
    // Void and text-only elements hold no child: the element itself is the probe.
    const child = host.querySelector("#probe");
    const probe = child && child.parentElement !== host ? child : host.firstElementChild!;
    expect(smartDragDecision(0, probe)).toBe("skip-interactive-target");
  });

  it("the drag region is tested before interactivity", () => {
    page(`<div data-drag-region><button id="inside">x</button></div>`);
    expect(smartDragDecision(0, byId("inside"))).toBe("skip-framework-drag-region");
  });
});

describe("classifyTarget", () => {
  it.each<[string, string, string]>([
    ["viewport", `<div class="scrollbar-viewport" id="t"></div>`, "interactive"],
    ["drag region", `<div data-drag-region><p id="t"></p></div>`, "framework-drag-region"],
    ["inside a button", `<button><span id="t"></span></button>`, "interactive"],
    ["plain content", `<section><p id="t"></p></section>`, "content"],
  ])("%s", (_name, html, expected) => {
    page(html);
    expect(classifyTarget(byId("t"))).toBe(expected);
  });

  it("a target without element is unknown", () => {
    expect(classifyTarget(null)).toBe("unknown");
  });
});
