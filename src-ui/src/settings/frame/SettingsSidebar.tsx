import { onActivateKey } from "../../fjordline";
import { cn } from "../../lib/cn";
import { SidebarLogo } from "./SidebarLogo";
import { useSettingsContext } from "./SettingsContext";
import { SETTINGS_TABS } from "./tabs";

function warningFor(key: string, missingPermissions: string[], updateVersion: string | undefined): string | null {
  if (key === "general") {
    if (missingPermissions.includes("Accessibility")) return "Accessibility permission missing";
    if (updateVersion) return `Update available: ${updateVersion}`;
  }
  if (key === "audio" && missingPermissions.includes("Microphone")) return "Microphone permission missing";
  return null;
}

export function SettingsSidebar({ activeTab, onSelect }: { activeTab: string; onSelect: (key: string) => void }) {
  const { missingPermissions, updaterState } = useSettingsContext();
  return (
    <aside className="fjordline-sidebar relative">
      <nav className="fjordline-sidebar-nav">
        {SETTINGS_TABS.map(({ key, label }) => {
          const warning = warningFor(key, missingPermissions, updaterState.availableUpdate?.version);
          return (
            <div
              key={key}
              role="button"
              tabIndex={0}
              data-tab={key}
              aria-current={key === activeTab ? "page" : undefined}
              className={cn("nav-item", key === activeTab && "active")}
              onClick={() => onSelect(key)}
              onKeyDown={onActivateKey(() => onSelect(key))}
            >
              <span>{label}</span>
              {warning && (
                <span className="nav-item-warning" title={warning} aria-label={warning}>
                  !
                </span>
              )}
            </div>
          );
        })}
      </nav>
      <SidebarLogo />
    </aside>
  );
}
