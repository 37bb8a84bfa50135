import { listen } from "../bridge";
import { findTooltipElements, TooltipPill } from "./tooltipPill";

const pill = new TooltipPill(findTooltipElements(document));
pill.setVisualState("recording");

async function registerListeners() {
  await listen("tooltip-state", (event) => pill.onState(event.payload));
  await listen("mic-level", (event) => pill.scheduleLevels(event.payload));
}

registerListeners().catch((error) => console.error("[tooltip] failed to initialize listeners", error));
