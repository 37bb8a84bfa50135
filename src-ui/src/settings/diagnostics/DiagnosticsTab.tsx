import { useState } from "react";
import { failureText, invoke } from "../../bridge";
import { NoteBox, SectionHeader } from "../frame/controls";
import { ErrorBox } from "../../fjordline/ErrorBox";

const EMAIL_HINT = "Prepare Email opens a draft only. Attach the exported ZIP archive manually before sending.";

export function DiagnosticsTab() {
  const [archivePath, setArchivePath] = useState("");
  const [exporting, setExporting] = useState(false);
  const [preparingEmail, setPreparingEmail] = useState(false);
  const [failure, setFailure] = useState("");

  // Each action clears the last failure first; a failure shows its prefix and the command's text.
  const act = async (prefix: string, run: () => Promise<void>) => {
    setFailure("");
    try {
      await run();
    } catch (error) {
      setFailure(prefix + failureText(error));
    }
  };

  const openLogs = () => act("Failed to open logs: ", () => invoke("open_log_directory"));
  const exportZip = async () => {
    setExporting(true);
    await act("Failed to export diagnostics: ", async () => setArchivePath(await invoke<string>("export_diagnostics_bundle")));
    setExporting(false);
  };
  const openFolder = () => act("Failed to open report folder: ", () => invoke("open_exported_diagnostics_folder", { path: archivePath }));
  const prepareEmail = async () => {
    setPreparingEmail(true);
    await act("Failed to prepare email: ", () => invoke("prepare_diagnostics_email", { path: archivePath }));
    setPreparingEmail(false);
  };

  return (
    <>
      <SectionHeader>Diagnostics</SectionHeader>
      <div className="fjordline-tile cursor-default flex-col items-stretch gap-0" data-setting="open-logs">
        <div className="content">
          <div className="name">Open Logs Folder</div>
          <div className="description">Open local app logs on your computer.</div>
        </div>
        <div className="fjordline-control-row mt-3">
          <button type="button" className="download-btn" onClick={() => void openLogs()}>
            Open Logs
          </button>
        </div>
      </div>
      <div className="fjordline-tile cursor-default flex-col items-stretch gap-0" data-setting="export-diagnostics">
        <div className="content">
          <div className="name">Export Diagnostics</div>
          <div className="description">Create a local ZIP archive for manual sharing with support.</div>
        </div>
        <div className="fjordline-control-row mt-3">
          <button type="button" className="download-btn" disabled={exporting} onClick={() => void exportZip()}>
            {exporting ? "Exporting..." : "Export ZIP"}
          </button>
        </div>
        {archivePath !== "" && (
          <>
            <div className="mt-3 text-xs break-all text-white/70" title={EMAIL_HINT} data-archive-path>
              Archive saved to: {archivePath}
            </div>
            <div className="fjordline-control-row mt-2 flex flex-wrap gap-2">
              <button type="button" className="download-btn" onClick={() => void openFolder()}>
                Open Folder
              </button>
              <button type="button" className="download-btn" title={EMAIL_HINT} disabled={preparingEmail} onClick={() => void prepareEmail()}>
                {preparingEmail ? "Preparing..." : "Prepare Email"}
              </button>
            </div>
            <div className="mt-2 text-[11px] text-white/50" title={EMAIL_HINT}>
              Tip: add the ZIP archive to the email manually before sending.
            </div>
          </>
        )}
      </div>

      <SectionHeader>Privacy</SectionHeader>
      <NoteBox>Diagnostics are generated locally. Nothing is sent automatically. You choose if and where to share the exported report.</NoteBox>

      {failure !== "" && <ErrorBox>{failure}</ErrorBox>}
    </>
  );
}
