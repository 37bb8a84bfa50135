import { useState } from "react";
import { useSettingsContext } from "./SettingsContext";
import { SettingsLayout } from "./SettingsLayout";
import { DEFAULT_TAB, SETTINGS_TABS, isTabKey, tabFromQuery } from "./tabs";
import { useEvent } from "../../fjordline/useEvent";

export function SettingsTabRouter() {
  const { loading, settings } = useSettingsContext();
  const [activeTab, setActiveTab] = useState(() => tabFromQuery(window.location.search));
  useEvent<unknown>("navigate-to-tab", (key) => {
    if (isTabKey(key)) setActiveTab(key);
  });

  if (loading && !settings) {
    return (
      <div className="flex h-full items-center justify-center text-gray-500" role="status">
        Loading settings...
      </div>
    );
  }
  const tab = SETTINGS_TABS.find(({ key }) => key === activeTab)!;
  const Tab = tab.component;
  return (
    <SettingsLayout activeTab={activeTab} onSelect={setActiveTab}>
      {tab.key === DEFAULT_TAB ? (
        <Tab key={tab.key} />
      ) : (
        // A block stack, so the 16 px between children merge with the design system's own margins
        // and a section header stands as far from its first tile as on the General tab.
        <div key={tab.key} className="[&>*+*]:mt-4 [&>.fjordline-section-header:not(:first-child)]:mt-8" data-tab-content={tab.key}>
          <Tab />
        </div>
      )}
    </SettingsLayout>
  );
}
