import { useEffect, useState } from "react";
import { invoke } from "../../bridge";
import { cn } from "../../lib/cn";
import { onActivateKey } from "../../fjordline";
import { ChoiceTile, CircularArrowsIcon, NoteBox, SectionHeader, SettingTile } from "../frame/controls";
import { ErrorBox } from "../../fjordline/ErrorBox";
import { useSettingsContext } from "../frame/SettingsContext";
import { useSettingField } from "../frame/useSettingField";
import { StartupSection } from "./StartupSection";
import { CLIPBOARD_HANDLINGS, PASTE_METHODS, clipboardNote } from "./pasteOptions";
import { useHotkeyRecorder } from "./useHotkeyRecorder";
import { Dropdown } from "../../fjordline/Dropdown";

const textOr = (value: unknown, fallback: string) => (typeof value === "string" && value !== "" ? value : fallback);
const modeOf = (value: unknown) => (typeof value === "string" && value.toLowerCase() === "toggle" ? "toggle" : "push_to_talk");

export function GeneralTab() {
  const { settings, updateSetting, refreshSettings } = useSettingsContext();
  // The native side sends no record for binding and mode changes; read it again after them.
  const recorder = useHotkeyRecorder(() => void refreshSettings());
  const { syncFromSettingsHotkey } = recorder;
  const [recordingMode, setRecordingMode] = useState(() => modeOf(settings?.recording_mode));
  // Failures are the frame's to log; the list keeps the choice until the record changes.
  const pasteMethodField = useSettingField(settings, textOr(settings?.paste_method, "smart"), (value) =>
    updateSetting("paste_method", value),
  );
  const clipboardField = useSettingField(settings, textOr(settings?.clipboard_handling, "dont_modify"), (value) =>
    updateSetting("clipboard_handling", value),
  );
  const pasteMethod = pasteMethodField.shown;
  const clipboardHandling = clipboardField.shown;

  useEffect(() => {
    setRecordingMode(modeOf(settings?.recording_mode));
    syncFromSettingsHotkey(settings?.hotkey);
  }, [settings, syncFromSettingsHotkey]);

  const chooseMode = async (mode: "push_to_talk" | "toggle") => {
    setRecordingMode(mode);
    try {
      await invoke("change_recording_mode", { mode });
      await refreshSettings();
    } catch (error) {
      console.error("Failed to change recording mode:", error);
    }
  };

  const pasteNote = PASTE_METHODS.find(([value]) => value === pasteMethod)?.[2];
  const clipboardOnly = pasteMethod === "none";

  return (
    <div data-tab-content="general">
      <StartupSection />

      <SectionHeader>Hotkey Bindings</SectionHeader>
      <SettingTile name="Recording Hotkey" description="Global shortcut to control transcription." testId="hotkey">
        <div className="flex items-center gap-2">
          {!recorder.isRecording && (
            <button type="button" className="fjordline-btn-icon" title="Reset to default" aria-label="Reset to default" onClick={() => void recorder.handleResetHotkey()}>
              <CircularArrowsIcon />
            </button>
          )}
          <div
            ref={recorder.hotkeyRef}
            className={cn("fjordline-hotkey-display cursor-pointer", recorder.isRecording && "recording")}
            role="button"
            tabIndex={0}
            data-hotkey-display
            onClick={recorder.startRecording}
            onKeyDown={onActivateKey(recorder.startRecording)}
          >
            {recorder.isRecording
              ? recorder.formatKeyCombination(recorder.recordedKeys)
              : recorder.formatHotkeyForDisplay(recorder.currentHotkey)}
          </div>
        </div>
      </SettingTile>
      <div className="text-[11px] text-white/50">
        <strong>Tip:</strong> Press <kbd className="rounded bg-white/10 px-1 font-mono">Escape</kbd> at any time to discard and
        cancel the current recording.
      </div>

      <SectionHeader>Recording Mode</SectionHeader>
      <ChoiceTile active={recordingMode === "push_to_talk"} onSelect={() => void chooseMode("push_to_talk")} testId="push_to_talk">
        <div className="name">Push-to-Talk</div>
        <div className="description">Hold the hotkey down to record speech. Recording stops when you release.</div>
      </ChoiceTile>
      <ChoiceTile active={recordingMode === "toggle"} onSelect={() => void chooseMode("toggle")} testId="toggle">
        <div className="name">Toggle Mode</div>
        <div className="description">Press the hotkey once to start recording, and press it again to stop.</div>
      </ChoiceTile>

      <SectionHeader>Clipboard &amp; Paste</SectionHeader>
      <SettingTile name="Paste Strategy" description="Choose how the app injects text into other windows." testId="paste_method">
        <Dropdown aria-label="Paste Strategy" value={pasteMethod} onChange={(e) => pasteMethodField.set(e.target.value)}>
          {PASTE_METHODS.map(([value, label]) => (
            <option key={value} value={value}>{label}</option>
          ))}
          {!pasteNote && (
            <option value={pasteMethod} disabled>{pasteMethod}</option>
          )}
        </Dropdown>
      </SettingTile>
      {pasteNote && <NoteBox>{pasteNote}</NoteBox>}
      <div className={cn(clipboardOnly && "opacity-40 grayscale")} data-post-paste>
        <SettingTile name="Post-Paste Action" description="Clipboard state after auto-pasting the text." testId="clipboard_handling">
          <Dropdown
            aria-label="Post-Paste Action"
            disabled={clipboardOnly}
            value={clipboardHandling}
            onChange={(e) => clipboardField.set(e.target.value)}
          >
            {CLIPBOARD_HANDLINGS.map(([value, label]) => (
              <option key={value} value={value}>{label}</option>
            ))}
          </Dropdown>
        </SettingTile>
        <NoteBox>{clipboardNote(clipboardHandling)}</NoteBox>
      </div>

      {recorder.error && <ErrorBox>{recorder.error}</ErrorBox>}
    </div>
  );
}
