import { useCallback, useEffect, useRef, useState } from "react";
import { invoke } from "../../bridge";
import { SCROLL_VIEWPORT_ATTRIBUTE } from "../../fjordline";
import { cn } from "../../lib/cn";
import { SectionHeader } from "../frame/controls";
import { useSettingsContext } from "../frame/SettingsContext";
import { useEvent } from "../../fjordline/useEvent";
import { HistoryEntryCard } from "./HistoryEntryCard";
import { HISTORY_PAGE_SIZE, appendOlderPage, type HistoryEntry } from "./historyEntry";

const CONFIRM_MS = 5000;
const AT_TOP_PX = 8;

function contentViewport(): HTMLElement | null {
  return document.querySelector<HTMLElement>(`.main-content [${SCROLL_VIEWPORT_ATTRIBUTE}]`);
}

export function HistoryTab() {
  const { platform } = useSettingsContext();
  const [entryList, setEntryList] = useState<HistoryEntry[]>([]);
  const [loadingFirst, setLoadingFirst] = useState(true);
  const [loadingOlder, setLoadingOlder] = useState(false);
  const [hasMore, setHasMore] = useState(true);
  const [clearing, setClearing] = useState(false);
  const [confirmPending, setConfirmPending] = useState(false);
  const [errorText, setErrorText] = useState<string | null>(null);
  const [newCount, setNewCount] = useState(0);
  const atTop = useRef(true);
  const confirmTimer = useRef<ReturnType<typeof setTimeout>>(undefined);
  const mounted = useRef(true);

  const loadFirstPage = useCallback(async () => {
    setLoadingFirst(true);
    setErrorText(null);
    try {
      const page = await invoke<HistoryEntry[]>("get_history", { limit: HISTORY_PAGE_SIZE, offset: 0 });
      if (!mounted.current) return;
      setEntryList(page);
      setHasMore(page.length === HISTORY_PAGE_SIZE);
    } catch (error) {
      console.error("Failed to load history entries:", error);
      if (mounted.current) setErrorText("Failed to load history entries from disk.");
    } finally {
      if (mounted.current) setLoadingFirst(false);
    }
  }, []);

  useEffect(() => {
    mounted.current = true;
    void loadFirstPage();
    const viewport = contentViewport();
    const follow = () => {
      if (viewport) atTop.current = viewport.scrollTop <= AT_TOP_PX;
    };
    follow();
    viewport?.addEventListener("scroll", follow);
    return () => {
      mounted.current = false;
      viewport?.removeEventListener("scroll", follow);
      clearTimeout(confirmTimer.current);
    };
  }, [loadFirstPage]);

  useEvent("history-updated", () => {
    if (atTop.current) {
      setNewCount(0);
      void loadFirstPage();
    } else {
      setNewCount((count) => count + 1);
    }
  });

  const showNew = () => {
    setNewCount(0);
    void loadFirstPage();
    const viewport = contentViewport();
    if (viewport) viewport.scrollTop = 0;
    // The scroll event comes only with the next frame; an update before it belongs to the top.
    atTop.current = true;
  };

  const loadOlder = async () => {
    if (loadingOlder || !hasMore) return;
    setLoadingOlder(true);
    try {
      const page = await invoke<HistoryEntry[]>("get_history", { limit: HISTORY_PAGE_SIZE, offset: entryList.length });
      if (!mounted.current) return;
      if (page.length < HISTORY_PAGE_SIZE) setHasMore(false);
      setEntryList((list) => appendOlderPage(list, page));
    } catch (error) {
      console.error("Failed to load more history entries:", error);
    } finally {
      if (mounted.current) setLoadingOlder(false);
    }
  };

  const clearHistory = async () => {
    if (clearing || entryList.length === 0) return;
    if (!confirmPending) {
      setConfirmPending(true);
      clearTimeout(confirmTimer.current);
      confirmTimer.current = setTimeout(() => setConfirmPending(false), CONFIRM_MS);
      return;
    }
    setClearing(true);
    setErrorText(null);
    try {
      await invoke("clear_history");
      if (!mounted.current) return;
      setNewCount(0);
      setHasMore(false);
      setEntryList([]);
      setConfirmPending(false);
      clearTimeout(confirmTimer.current);
    } catch (error) {
      console.error("Failed to clear history entries:", error);
      if (mounted.current) setErrorText("Failed to clear history entries.");
    } finally {
      if (mounted.current) setClearing(false);
    }
  };

  if (loadingFirst && entryList.length === 0) {
    return <div className="fjordline-section-header text-center">Searching archives...</div>;
  }
  if (errorText !== null) {
    return (
      <>
        <SectionHeader>History Statistics</SectionHeader>
        <div className="fjordline-tile cursor-default">
          <div className="fjordline-empty-state flex-1">
            <p className="text-red-400" data-history-error>
              {errorText}
            </p>
            <button type="button" className="fjordline-btn mt-3" onClick={() => void loadFirstPage()}>
              Retry Loading
            </button>
          </div>
        </div>
      </>
    );
  }
  if (entryList.length === 0) {
    return (
      <>
        <SectionHeader>Last Records</SectionHeader>
        <div className="fjordline-tile cursor-default">
          <div className="fjordline-empty-state flex-1" data-history-empty>
            No transcriptions yet. Everything you say will be recorded here for quick access.
          </div>
        </div>
      </>
    );
  }

  const confirming = confirmPending && !clearing;
  return (
    <>
      {/* The button stands on the header's line, above its rule, which spans the content as on every tab. */}
      <SectionHeader className="flex items-end justify-between gap-4">
        <span>Transcription History</span>
        {(platform === "windows" || platform === "macos") && (
          <button
            type="button"
            className={cn(
              "fjordline-btn secondary tracking-normal whitespace-nowrap",
              confirming && "border-[var(--accent-main)] bg-[var(--accent-main)] text-white",
            )}
            disabled={clearing}
            data-clear-history
            onClick={() => void clearHistory()}
          >
            {clearing ? "Clearing..." : confirming ? "Confirm Clear" : "Clear History"}
          </button>
        )}
      </SectionHeader>
      {/* It comes only while the list is scrolled down, so it stays at the top of the view, over the
          entries, and solid, so they do not show through it. */}
      {newCount > 0 && (
        <div className="fjordline-tile sticky top-0 z-10 cursor-default bg-[#191919] shadow-[0_6px_16px_#00000080]" data-new-entries>
          <div className="content">
            <div className="name">New entries: {newCount}</div>
          </div>
          <button type="button" className="fjordline-btn-outline" onClick={showNew}>
            Show
          </button>
        </div>
      )}
      {entryList.map((entry) => (
        <HistoryEntryCard key={entry.id} entry={entry} />
      ))}
      {hasMore && (
        <div className="flex justify-center">
          <button type="button" className="fjordline-btn-outline" disabled={loadingOlder} onClick={() => void loadOlder()}>
            {loadingOlder ? "Loading..." : "Load Older"}
          </button>
        </div>
      )}
    </>
  );
}
