#pragma once
// A sim desktop for insertion tests: windows, synthetic input, a clipboard on a manual clock,
// the UI states reported and the log.

#include <string>
#include <vector>

#include "core/ui_callback.h"
#include "log_capture.h"
#include "manual_clock.h"
#include "os/sim/sim_clipboard.h"
#include "os/sim/sim_desktop_windows.h"
#include "os/sim/sim_keyboard_hook.h"
#include "os/sim/sim_synthetic_input.h"
#include "process_slots.h"
#include "services/smart_insert.h"
#include "support/log.h"
#include "support/utf16.h"

namespace velloran::testing {

struct InsertionRig {
  InsertionRig() {
    fixtures::empty_ui_callbacks();
    core::set_ui_state_callback([this](core::UiState state) { ui_states.emplace_back(core::ui_state_name(state)); });
  }
  ~InsertionRig() { fixtures::empty_ui_callbacks(); }

  // Reports "copied" through the core's slot, as the coordinator wires it.
  services::InsertionDesktop desktop() {
    return {windows, input, clipboard, &clock, primary, [] { core::emit_ui_state(core::UiState::Copied); }};
  }

  // A foreground window of that class, with a focused control of that class when given one.
  os::WindowId show_window(std::u16string window_class, std::optional<std::u16string> focus_class = std::nullopt) {
    std::optional<os::WindowId> focus;
    if (focus_class) focus = windows->add_window({.class_name = *focus_class});
    auto window = windows->add_window({.class_name = std::move(window_class), .focused_control = focus});
    windows->set_foreground(window);
    return focus.value_or(window);
  }
  std::string typed() const {
    std::u16string units;
    for (const auto& message : input->char_messages()) units.push_back(message.unit);
    return support::utf16_to_utf8_lossy(units);
  }
  // Ctrl+V as four key events: (vk, down) pairs.
  std::vector<std::pair<std::uint32_t, bool>> keys() const {
    std::vector<std::pair<std::uint32_t, bool>> sent;
    for (const auto& s : input->sent()) sent.emplace_back(s.event.vk_code, s.event.message == os::key_message::kKeyDown);
    return sent;
  }
  std::size_t clipboard_reads() const {
    std::size_t reads = 0;
    for (const auto& access : clipboard->accesses()) reads += access.kind == os::sim::SimClipboard::Access::Kind::Read;
    return reads;
  }

  fixtures::ScopedLogCapture log{log::Level::Debug};
  fixtures::ManualClock clock;
  std::shared_ptr<os::sim::SimDesktopWindows> windows = std::make_shared<os::sim::SimDesktopWindows>();
  std::shared_ptr<os::sim::SimSyntheticInput> input =
      std::make_shared<os::sim::SimSyntheticInput>(std::make_shared<os::sim::SimKeyboardHook>());
  std::shared_ptr<os::sim::SimClipboard> clipboard = std::make_shared<os::sim::SimClipboard>(clock);
  std::shared_ptr<os::sim::SimClipboard> primary = std::make_shared<os::sim::SimClipboard>(clock);
  std::vector<std::string> ui_states;
};

inline const std::vector<std::pair<std::uint32_t, bool>> kCtrlV = {{0x11, true}, {0x56, true}, {0x56, false}, {0x11, false}};
inline const std::vector<std::pair<std::uint32_t, bool>> kShiftInsert = {
    {0x10, true}, {0x2D, true}, {0x2D, false}, {0x10, false}};

}  // namespace velloran::testing
