export { invoke, listen, emit, channel, windowLabel } from "./core";
export { failureText, type BridgeEvent, type EventHandler, type UnlistenFn, type BridgeRuntime } from "./runtime";
export { getCurrentWindow, type PageWindow } from "./window";
export { checkUpdate, downloadAndInstall, type Update, type DownloadEvent } from "./updater";
export { relaunch } from "./process";
export { installDragRegions, DRAG_REGION_ATTRIBUTE } from "./dragRegion";
