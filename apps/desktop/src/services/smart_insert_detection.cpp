// Which strategy "smart" takes for the foreground window.

#include <algorithm>
#include <array>

#include "os/image_file_name.h"
#include "services/log_targets.h"
#include "services/smart_insert.h"
#include "services/text_unicode.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::services {

namespace {

constexpr std::string_view kTarget = kSmartInsertLogTarget;
constexpr std::size_t kClassBufferUnits = 256;
constexpr std::size_t kImagePathBufferUnits = 4096;

constexpr std::array<std::string_view, 5> kBrowserClasses{"chrome", "edge", "firefox", "mozilla", "opera"};
constexpr std::array<std::string_view, 9> kKnownAppClasses{"slack", "discord", "teams", "telegram", "whatsapp",
                                                           "vscode", "code", "idea", "sublime"};

template <std::size_t N>
bool contains_any(std::string_view lowered, const std::array<std::string_view, N>& names) {
  return std::ranges::any_of(names, [&](std::string_view name) { return lowered.find(name) != std::string_view::npos; });
}

std::string class_of(os::DesktopWindows& windows, os::WindowId window) {
  return support::utf16_to_utf8_lossy(windows.class_name(window, kClassBufferUnits));
}

// The file name of the window's program; empty when it cannot be known.
std::string program_of(os::DesktopWindows& windows, os::WindowId window) {
  const std::uint32_t process_id = windows.window_process_id(window);
  if (process_id == 0) return {};
  auto process = windows.open_process(process_id);
  if (!process) return {};
  auto image = (*process)->image_path(kImagePathBufferUnits);
  return image ? os::image_file_name(support::utf16_to_utf8_lossy(*image)) : std::string();
}

// A terminal is known by any of its class names (which its user may have chosen) or, failing
// those, by its program.
std::optional<PasteKeys> terminal_keys_of(os::DesktopWindows& windows, os::WindowId window,
                                          const std::string& lowered_class) {
  std::array<std::string, 2> names{lowered_class,
                                   to_lower(support::utf16_to_utf8_lossy(windows.instance_name(window, kClassBufferUnits)))};
  if (auto keys = terminal_paste_keys(names)) return keys;
  const std::array<std::string, 1> program{to_lower(program_of(windows, window))};
  return terminal_paste_keys(program);
}

}  // namespace

SmartInsertService::Choice SmartInsertService::detect_strategy() {
  auto foreground = desktop_.windows ? desktop_.windows->foreground_window() : std::nullopt;
  if (!foreground) {
    log::info(kTarget, "SmartInsertService: No foreground window -> CopyOnly");
    return {InsertStrategy::CopyOnly, ctrl_v_paste()};
  }
  auto& windows = *desktop_.windows;
  const auto focus = windows.focused_control(*foreground);
  const std::string window_class = class_of(windows, *foreground);
  const std::string lowered = to_lower(window_class);
  log::debug(kTarget, "SmartInsertService: Window='{}', hasFocusedControl={}", window_class, focus.has_value());

  const auto terminal = terminal_keys_of(windows, *foreground, lowered);
  if (!focus && !terminal) {
    log::info(kTarget, "SmartInsertService: No focused control detected -> Defaulting to ClipboardTransient (Optimistic)");
    return {InsertStrategy::ClipboardTransient, ctrl_v_paste()};
  }
  const std::string focus_class = focus ? to_lower(class_of(windows, *focus)) : std::string();
  log::debug(kTarget, "SmartInsertService: FocusClass='{}'", focus_class);

  if (focus_class.find("edit") != std::string::npos || lowered.find("notepad") != std::string::npos) {
    log::info(kTarget, "SmartInsertService: WM_CHAR compatible (Edit/Notepad) -> DirectInjection");
    return {InsertStrategy::DirectInjection, ctrl_v_paste(), focus ? focus : foreground};
  }
  if (terminal) {
    log::info(kTarget, "SmartInsertService: Terminal detected -> ClipboardTransient");
  } else if (contains_any(lowered, kBrowserClasses)) {
    log::info(kTarget, "SmartInsertService: Browser with focus -> ClipboardTransient");
  } else if (contains_any(lowered, kKnownAppClasses)) {
    log::info(kTarget, "SmartInsertService: Known app with focus -> ClipboardTransient");
  } else {
    log::info(kTarget, "SmartInsertService: Unknown window '{}' -> ClipboardTransient (Optimistic)", window_class);
  }
  return {InsertStrategy::ClipboardTransient, terminal.value_or(ctrl_v_paste())};
}

}  // namespace velloran::services
