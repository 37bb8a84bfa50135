import { useContext, useLayoutEffect, useRef, type ReactNode } from "react";
import { useSmartWindowDrag, useUiInteractionTrace } from "../../fjordline";
import { ScrollArea } from "./ScrollArea";
import { SettingsSidebar } from "./SettingsSidebar";
import { WindowControls } from "../../fjordline/WindowControls";
import { WindowCardSlot } from "./windowCard";

interface Props {
  activeTab: string;
  onSelect: (key: string) => void;
  children: ReactNode;
}

export function SettingsLayout({ activeTab, onSelect, children }: Props) {
  useSmartWindowDrag();
  useUiInteractionTrace("settings-window");
  const viewport = useRef<HTMLDivElement>(null);
  const holdCard = useContext(WindowCardSlot);
  useLayoutEffect(() => {
    viewport.current?.scrollTo({ top: 0, left: 0, behavior: "instant" });
  }, [activeTab]);
  return (
    <div className="fjordline-body">
      <div className="window-stack" ref={holdCard}>
        <div className="window-drag-region" data-drag-region />
        <WindowControls />
        <div className="window-inner">
          <SettingsSidebar activeTab={activeTab} onSelect={onSelect} />
          {/* The top padding stays outside the scrolling box, so nothing scrolls under the window controls. */}
          <main className="main-content pt-6">
            <ScrollArea ref={viewport} className="px-6 pr-8 pb-6">
              {children}
            </ScrollArea>
          </main>
          <div className="grain" />
        </div>
      </div>
    </div>
  );
}
