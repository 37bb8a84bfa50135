#pragma once
// The application handle that setup stores once, for the code that runs outside any command
// (the UI-state bridge, the window policy) and so has no handle of its own.

#include <optional>

#include "framework/app.h"
#include "support/guarded.h"

namespace velloran::shell {

using AppHandleSlot = support::Guarded<std::optional<framework::AppHandle>>;

AppHandleSlot& app_handle_slot();

}  // namespace velloran::shell
