export const PASTE_METHODS: ReadonlyArray<readonly [value: string, label: string, note: string]> = [
  ["smart", "Smart (Recommended)", "Uses fastest method while keeping your buffer clean where possible."],
  ["ctrl_v", "Standard (Ctrl+V)", "Force Standard. Always uses Ctrl+V. Reliable but may overwrite clipboard history."],
  ["shift_insert", "Legacy (Shift+Ins)", "Best for older terminals and some niche IDEs."],
  ["native_injection", "Direct Injection", "Experimental direct keystroke mirroring. Bypass clipboard."],
  ["none", "Clipboard Only", "Safe mode. Transcriptions stay in clipboard; no auto-typing."],
];

export const CLIPBOARD_HANDLINGS: ReadonlyArray<readonly [value: string, label: string]> = [
  ["dont_modify", "Restore Original"],
  ["copy_to_clipboard", "Keep Transcription"],
];

export function clipboardNote(value: string): string {
  return value === "dont_modify"
    ? "Your previous clipboard item is returned after the operation."
    : "The transcription remains at the top of your clipboard history.";
}
