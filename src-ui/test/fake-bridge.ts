// A stand-in for the framework's page bridge, installed before any page script runs. It is a
// single self-contained function so that Playwright can ship it into the page as text.

export interface FakeBridgeOptions {
  label: string;
  // Answers by command; a command with no answer is refused like an unknown one.
  answers?: Record<string, unknown>;
  failures?: Record<string, string>;
  // Milliseconds an answer or failure of the command waits (on the page's timers).
  delays?: Record<string, number>;
  // Events whose subscription the framework refuses, with the refusal text.
  listenFailures?: Record<string, string>;
  // Outcomes of the next calls of a command, one per call, before its answer or failure.
  scripts?: Record<string, ScriptedOutcome[]>;
}

export type ScriptedOutcome = { value: unknown } | { failure: string };

export interface RecordedCall {
  cmd: string;
  args: Record<string, unknown>;
}

export interface FakeBridgeControl {
  calls: RecordedCall[];
  emit(event: string, payload?: unknown): number;
  listenerCount(event: string): number;
  answer(cmd: string, value: unknown): void;
  fail(cmd: string, text: string): void;
  delay(cmd: string, ms: number): void;
  // Calls of a held command wait, however long the machine takes, until it is released.
  hold(cmd: string): void;
  release(cmd: string): void;
  script(cmd: string, outcomes: ScriptedOutcome[]): void;
  sendChannel(id: number, message: unknown): void;
  setFocused(focused: boolean): void;
  callsOf(cmd: string): RecordedCall[];
}

declare global {
  interface Window {
    __fakeBridge__?: FakeBridgeControl;
  }
}

export function installFakeBridge(options: FakeBridgeOptions): void {
  // Granted plug-in commands; any other plug-in command is refused as the framework does.
  const granted: Record<string, string[]> = {
    app: ["bundle_type", "identifier", "name", "register_listener", "remove_listener", "version", "framework_version"],
    event: ["emit", "emit_to", "listen", "unlisten"],
    image: ["from_bytes", "from_path", "new", "rgba", "size"],
    menu: [
      "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text",
    ],
    path: ["basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"],
    resources: ["close"],
    tray: [
      "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible",
    ],
    webview: ["get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"],
    window: [
      "available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position", "inner_size",
      "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled", "is_focused",
      "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized", "is_resizable",
      "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme",
      "title", "close", "hide", "minimize", "set_focus", "show", "start_dragging", "toggle_maximize",
    ],
    process: ["exit", "restart"],
    updater: ["check", "download", "download_and_install", "install"],
  };
  const windows = ["onboarding", "overlay", "settings", "tooltip"];
  const answers: Record<string, unknown> = { get_platform: "windows", ...options.answers };
  const failures: Record<string, string> = { ...options.failures };
  const delays: Record<string, number> = { ...options.delays };
  const listenFailures: Record<string, string> = { ...options.listenFailures };
  const scripts: Record<string, ScriptedOutcome[]> = { ...options.scripts };
  const held = new Map<string, (() => void)[]>();
  const listeners = new Map<number, { event: string; handler: (e: { event: string; payload: unknown; id: number }) => void }>();
  const channels = new Map<number, (message: unknown) => void>();
  const calls: RecordedCall[] = [];
  let nextId = 1;
  let focused = true;

  const refusal = (cmd: string): string | null => {
    if (!cmd.startsWith("plugin:")) return null;
    const [plugin, command] = cmd.slice("plugin:".length).split("|");
    const allowed = (granted[plugin] ?? []).includes(command) && windows.includes(options.label);
    return allowed ? null : `Command ${cmd} not allowed on window ${options.label}`;
  };

  const builtIn = (cmd: string, args: Record<string, unknown>): { value: unknown } | null => {
    switch (cmd) {
      case "plugin:event|listen": {
        const event = String(args.event);
        if (event in listenFailures) throw listenFailures[event];
        return { value: args.handler };
      }
      case "plugin:event|unlisten":
        listeners.delete(Number(args.eventId));
        return { value: null };
      case "plugin:window|is_focused":
        return { value: focused };
      default:
        return null;
    }
  };

  const settle = (cmd: string, run: () => unknown): Promise<unknown> =>
    new Promise((resolve, reject) => {
      const finish = () => {
        try {
          resolve(run());
        } catch (error) {
          reject(error);
        }
      };
      const waiting = held.get(cmd);
      if (waiting) {
        waiting.push(finish);
        return;
      }
      const ms = delays[cmd];
      if (ms === undefined) queueMicrotask(finish);
      else setTimeout(finish, ms);
    });

  const invoke = (cmd: string, args: Record<string, unknown> = {}): Promise<unknown> => {
    calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
    // Taken at call time, so that answers arriving late still belong to their own call.
    const scripted = scripts[cmd]?.shift();
    return settle(cmd, () => {
      const refused = refusal(cmd);
      if (refused) throw refused;
      if (scripted) {
        if ("failure" in scripted) throw scripted.failure;
        return scripted.value;
      }
      if (cmd in failures) throw failures[cmd];
      const handled = builtIn(cmd, args);
      if (handled) return handled.value;
      if (cmd in answers) return answers[cmd];
      throw `Command ${cmd} not found`;
    });
  };

  const bridge = {
    label: options.label,
    invoke,
    async listen(event: string, handler: (e: { event: string; payload: unknown; id: number }) => void) {
      const id = nextId++;
      await invoke("plugin:event|listen", { event, handler: id });
      listeners.set(id, { event, handler });
      return () => {
        if (!listeners.has(id)) return;
        listeners.delete(id);
        void invoke("plugin:event|unlisten", { event, eventId: id });
      };
    },
    emit(event: string, payload?: unknown) {
      return invoke("plugin:event|emit", { event, payload }).then(() => undefined);
    },
    channel(handler: (message: unknown) => void) {
      const id = nextId++;
      channels.set(id, handler);
      return { id };
    },
  };

  const control: FakeBridgeControl = {
    calls,
    emit(event, payload = null) {
      let delivered = 0;
      for (const [id, entry] of [...listeners]) {
        if (entry.event !== event) continue;
        entry.handler({ event, payload: JSON.parse(JSON.stringify(payload)), id });
        delivered++;
      }
      return delivered;
    },
    listenerCount: (event) => [...listeners.values()].filter((entry) => entry.event === event).length,
    answer(cmd, value) {
      delete failures[cmd];
      answers[cmd] = value;
    },
    fail(cmd, text) {
      failures[cmd] = text;
    },
    delay(cmd, ms) {
      delays[cmd] = ms;
    },
    hold(cmd) {
      if (!held.has(cmd)) held.set(cmd, []);
    },
    release(cmd) {
      const waiting = held.get(cmd) ?? [];
      held.delete(cmd);
      waiting.forEach((finish) => finish());
    },
    script(cmd, outcomes) {
      scripts[cmd] = [...outcomes];
    },
    sendChannel(id, message) {
      channels.get(id)?.(message);
    },
    setFocused(next) {
      focused = next;
      window.dispatchEvent(new Event(next ? "focus" : "blur"));
    },
    callsOf: (cmd) => calls.filter((call) => call.cmd === cmd),
  };

  Object.defineProperty(window, "__VELLORAN__", { value: Object.freeze(bridge), configurable: true });
  window.__fakeBridge__ = control;
}
