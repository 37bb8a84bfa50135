// Wire records of the native commands and events, as the settings page reads them.
export type AppSettings = Record<string, unknown> & {
  hotkey?: string | null;
  recording_mode?: string | null;
  paste_method?: string | null;
  clipboard_handling?: string | null;
  selected_language?: string | null;
  hardware_acceleration_mode?: string | null;
  start_hidden?: boolean | null;
  check_updates?: boolean | null;
};

export interface AudioDeviceInfo {
  name: string;
  is_default: boolean;
}

export type ModelId = "Small" | "Turbo";

export interface ModelInfo {
  id: string;
  name: string;
  size_mb: number;
  filename: string;
  url: string;
  downloaded: boolean;
}

export interface UpdateInfo {
  current_version: string;
  version: string;
  date?: string | null;
  body?: string | null;
}

export interface ModelDownloadProgress {
  model_id: string;
  downloaded: number;
  total: number;
  percentage: number;
}

export interface BindingInfo {
  id: string;
  current_binding: string;
  default_binding: string;
}

export interface BindingChangeResult {
  success: boolean;
  binding: BindingInfo | null;
  error: string | null;
}

export type NotificationLevel = "success" | "error" | "warning" | "info";

export interface NotificationPayload {
  level: NotificationLevel;
  title: string;
  message: string;
  action?: string;
}

export interface CriticalErrorPayload {
  title: string;
  message: string;
  details?: string | null;
}
