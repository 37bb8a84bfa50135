#include "framework/window_focus.h"

#include "support/log.h"

namespace velloran::framework {

namespace {
constexpr std::string_view kWindowLogTarget = "framework::window";
}  // namespace

void tell_focus_changed(App& app, std::string_view window_label, bool focused) {
  if (auto sent = app.emit_to(window_label, kWindowFocusChanged, focused); !sent) {
    log::warn(kWindowLogTarget, "Failed to tell the page of {} its focus: {}", window_label, sent.error());
  }
}

}  // namespace velloran::framework
