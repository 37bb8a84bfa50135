import { useEffect, useRef, useState } from "react";
import { formatDuration, formatTimestamp } from "./format";
import type { HistoryEntry } from "./historyEntry";

const COPIED_MS = 2000;

function CopyIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="1.5" aria-hidden="true">
      <rect x="5.5" y="5.5" width="8" height="8" rx="1.5" />
      <path d="M10.5 3.5v-1a1 1 0 0 0-1-1h-6a1 1 0 0 0-1 1v6a1 1 0 0 0 1 1h1" />
    </svg>
  );
}

function CheckIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth="2" aria-hidden="true" data-copied>
      <path d="M3 8.5l3.2 3L13 4.5" />
    </svg>
  );
}

const present = (value: string | null | undefined): value is string => typeof value === "string" && value !== "";

export function HistoryEntryCard({ entry }: { entry: HistoryEntry }) {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>(undefined);
  useEffect(() => () => clearTimeout(timer.current), []);

  const onCopy = async () => {
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
    try {
      await navigator.clipboard.writeText(entry.text);
    } catch (error) {
      console.error("Failed to copy to clipboard:", error);
    }
  };

  const hasFooter = present(entry.window_title) || present(entry.process_name);
  return (
    <div className="fjordline-tile cursor-default items-start gap-3" data-history-entry={entry.id}>
      <div className="min-w-0 flex-1">
        <div className="fjordline-history-meta" data-history-meta>
          <span className="font-semibold">{formatTimestamp(entry.timestamp)}</span>
          <span className="separator"> • </span>
          <span>{formatDuration(entry.duration_ms)}</span>
          {present(entry.language) && (
            <>
              <span className="separator"> • </span>
              <span>{entry.language.toUpperCase()}</span>
            </>
          )}
        </div>
        {/* Not a paragraph: the content area dims paragraphs, and the entry's text is white. */}
        <div className="fjordline-history-text" data-history-text>
          {entry.text}
        </div>
        {hasFooter && (
          <div className="mt-2 flex flex-wrap gap-x-3 border-t border-white/10 pt-2 text-[10px] text-white/40" data-history-footer>
            {present(entry.window_title) && (
              <span className="flex min-w-0 gap-1">
                <span className="text-white/60">Window:</span>
                <span className="max-w-[200px] truncate" title={entry.window_title}>
                  {entry.window_title}
                </span>
              </span>
            )}
            {present(entry.process_name) && (
              <span className="flex gap-1">
                <span className="text-white/60">App:</span>
                <span>{entry.process_name}</span>
              </span>
            )}
          </div>
        )}
      </div>
      <button type="button" className="fjordline-btn-icon shrink-0" title="Copy to clipboard" aria-label="Copy to clipboard" onClick={() => void onCopy()}>
        {copied ? <CheckIcon /> : <CopyIcon />}
      </button>
    </div>
  );
}
