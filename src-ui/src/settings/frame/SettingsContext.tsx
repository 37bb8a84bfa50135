import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { invoke } from "../../bridge";
import { useUpdater, type UpdaterState } from "../general/useUpdater";
import type { AppSettings, AudioDeviceInfo, ModelInfo, UpdateInfo } from "../types";
import { errorText } from "./failures";
import { initialLoad, selectedModelFrom } from "./initialLoad";
import { useEvent } from "../../fjordline/useEvent";

export interface SettingsContextValue {
  settings: AppSettings | null;
  loading: boolean;
  isPortable: boolean;
  microphones: AudioDeviceInfo[];
  missingPermissions: string[];
  models: ModelInfo[];
  // Set while the last reading of the model list failed.
  modelsError: string | null;
  selectedModel: string;
  platform: string;
  updaterState: UpdaterState;
  updateSetting: (key: string, value: unknown) => Promise<void>;
  setSelectedModel: (model: string) => Promise<void>;
  refreshSettings: () => Promise<void>;
  refreshDevices: () => Promise<void>;
  refreshPermissions: () => Promise<void>;
  refreshModels: () => Promise<void>;
  checkForUpdatesNow: () => Promise<void>;
  installUpdateNow: () => Promise<void>;
}

const SettingsContext = createContext<SettingsContextValue | null>(null);

export function useSettingsContext(): SettingsContextValue {
  const value = useContext(SettingsContext);
  if (!value) throw new Error("useSettingsContext must be used within SettingsProvider");
  return value;
}

const sameJson = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

async function refreshing(what: string, run: () => Promise<void>): Promise<void> {
  try {
    await run();
  } catch (error) {
    console.error(`Failed to refresh ${what}:`, error);
  }
}

export function SettingsProvider({ children }: { children: ReactNode }) {
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [loading, setLoading] = useState(true);
  const [isPortable, setIsPortable] = useState(false);
  const [microphones, setMicrophones] = useState<AudioDeviceInfo[]>([]);
  const [missingPermissions, setMissingPermissions] = useState<string[]>([]);
  const [models, setModels] = useState<ModelInfo[]>([]);
  const [modelsError, setModelsError] = useState<string | null>(null);
  const [selectedModel, setSelectedModelState] = useState("Turbo");
  const [platform, setPlatform] = useState("windows");
  const updater = useUpdater();
  const { setCurrentVersion, applyAvailableUpdate, clearAvailableUpdateState } = updater;
  // Event handlers compare against the record as it is now, not as it was when they were made.
  const settingsRef = useRef<AppSettings | null>(null);
  const permissionsRef = useRef<string[]>([]);

  const holdSettings = useCallback((next: AppSettings | null) => {
    settingsRef.current = next;
    setSettings(next);
  }, []);

  useEffect(() => {
    let mounted = true;
    void initialLoad().then((data) => {
      if (!mounted) return;
      if (data.settings) holdSettings(data.settings);
      setPlatform(data.platform);
      setIsPortable(data.isPortable);
      setMicrophones(data.microphones);
      permissionsRef.current = data.missingPermissions;
      setMissingPermissions(data.missingPermissions);
      setModels(data.models);
      setModelsError(data.modelsError);
      setCurrentVersion(data.currentVersion);
      if (data.availableUpdate) applyAvailableUpdate(data.availableUpdate);
      else clearAvailableUpdateState();
      setSelectedModelState((previous) => selectedModelFrom(data.selectedModel, previous));
      setLoading(false);
    });
    return () => {
      mounted = false;
    };
  }, [holdSettings, setCurrentVersion, applyAvailableUpdate, clearAvailableUpdateState]);

  const updateSetting = useCallback(async (key: string, value: unknown) => {
    try {
      await invoke("update_setting", { key, value });
    } catch (error) {
      console.error(`Failed to update setting ${key}:`, error);
      throw error;
    }
    if (settingsRef.current) holdSettings({ ...settingsRef.current, [key]: value });
  }, [holdSettings]);

  const refreshSettings = useCallback(
    () => refreshing("settings", async () => holdSettings(await invoke<AppSettings>("get_settings"))),
    [holdSettings],
  );

  const setSelectedModel = useCallback(async (model: string) => {
    try {
      await invoke("set_selected_model", { model });
    } catch (error) {
      console.error("Failed to set model:", error);
      throw error;
    }
    setSelectedModelState(model);
    // The native side sends no record for this change, but it moved the model path too.
    await refreshSettings();
  }, [refreshSettings]);

  const holdPermissions = useCallback((next: string[]) => {
    permissionsRef.current = next;
    setMissingPermissions(next);
  }, []);

  const refreshDevices = useCallback(
    () =>
      refreshing("devices", async () => {
        const [devices, permissions] = await Promise.all([
          invoke<AudioDeviceInfo[]>("list_microphones"),
          invoke<string[]>("check_permissions").catch(() => []),
        ]);
        setMicrophones(devices);
        holdPermissions(permissions);
      }),
    [holdPermissions],
  );

  const refreshPermissions = useCallback(
    () => refreshing("permissions", async () => holdPermissions(await invoke<string[]>("check_permissions"))),
    [holdPermissions],
  );

  const refreshModels = useCallback(
    () =>
      refreshing("models", async () => {
        try {
          setModels(await invoke<ModelInfo[]>("get_available_models"));
          setModelsError(null);
        } catch (error) {
          setModelsError(errorText(error));
          throw error;
        }
      }),
    [],
  );

  useEvent<AppSettings>("settings-changed", (record) => {
    if (!sameJson(record, settingsRef.current)) holdSettings(record);
  });
  useEvent("model-download-complete", () => void refreshModels());
  useEvent<UpdateInfo>("update-available", (update) => applyAvailableUpdate(update));
  useEvent("update-cleared", () => clearAvailableUpdateState());
  useEvent<unknown>("permissions-changed", (permissions) => {
    // A payload of another shape would break every later render that reads the list.
    if (!Array.isArray(permissions) || !permissions.every((name) => typeof name === "string")) {
      console.warn("Ignoring permissions-changed payload that is not a list of names:", permissions);
      return;
    }
    if (sameJson(permissions, permissionsRef.current)) return;
    holdPermissions(permissions);
    if (!permissions.includes("Microphone")) void refreshDevices();
  });

  const value = useMemo<SettingsContextValue>(
    () => ({
      settings,
      loading,
      isPortable,
      microphones,
      missingPermissions,
      models,
      modelsError,
      selectedModel,
      platform,
      updaterState: updater.state,
      updateSetting,
      setSelectedModel,
      refreshSettings,
      refreshDevices,
      refreshPermissions,
      refreshModels,
      checkForUpdatesNow: updater.checkForUpdatesNow,
      installUpdateNow: updater.installUpdateNow,
    }),
    [settings, loading, isPortable, microphones, missingPermissions, models, modelsError, selectedModel, platform, updater,
      updateSetting, setSelectedModel, refreshSettings, refreshDevices, refreshPermissions, refreshModels],
  );
  return <SettingsContext.Provider value={value}>{children}</SettingsContext.Provider>;
}
