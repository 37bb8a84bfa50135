import { describe, expect, it } from "vitest";
import { describeElement } from "../../src/fjordline";

function element(html: string): Element {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return holder.firstElementChild!;
}

describe("describeElement", () => {
  it.each<[string, unknown, string]>([
    ["not an object", "button", "none"],
    ["null", null, "none"],
    ["an object without tag", {}, "unknown"],
    ["first three classes only", element(`<button id="save" class="fjordline-btn secondary wide large">`), "button#save.fjordline-btn.secondary.wide"],
    ["white space runs in the class text", element(`<div class="  a \n  b  ">`), "div.a.b"],
    ["empty id", element(`<span id="">`), "span"],
    ["no classes", element(`<input id="name">`), "input#name"],
    ["a drawing element's classes are not text", document.createElementNS("http://www.w3.org/2000/svg", "svg"), "svg"],
  ])("%s", (_name, value, expected) => {
    if (value instanceof SVGElement) value.setAttribute("class", "icon big");
    expect(describeElement(value)).toBe(expected);
  });
});
